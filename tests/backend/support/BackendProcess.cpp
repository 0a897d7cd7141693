#include "tests/backend/support/BackendProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace backend::testing {

BackendProcess::BackendProcess(const std::string& exe, const std::string& database,
                               const std::string& settingsFile) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> args = {exe,    "--port", "0",        "--bind",    "127.0.0.1",
                                   "--db", database, "--config", settingsFile};
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  out_ = fds[0];
  // Reads until the line that names the port, then keeps reading so a full pipe never blocks
  // the program's log.
  std::string buffer;
  const std::string marker = "listening on http://127.0.0.1:";
  char chunk[1024];
  while (port_ == 0) {
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t at = buffer.find(marker);
    size_t end = at == std::string::npos ? at : buffer.find('\n', at);
    if (end != std::string::npos) port_ = std::stoi(buffer.substr(at + marker.size()));
  }
  output_ = buffer;
  drain_ = std::thread([this] {
    char piece[4096];
    ssize_t n;
    while ((n = read(out_, piece, sizeof piece)) > 0) {
      std::lock_guard lock(mutex_);
      output_.append(piece, static_cast<size_t>(n));
    }
  });
}

BackendProcess::~BackendProcess() {
  Stop();
  if (drain_.joinable()) drain_.join();
  if (out_ >= 0) close(out_);
}

std::string BackendProcess::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

int BackendProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace backend::testing
