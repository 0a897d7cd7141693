/*
 * Runs a program under test as a forked child and talks to it over two pipes, one to its standard
 * input and one from its output and error. ReadLine collects raw bytes and cuts them into lines,
 * WaitFor filters those lines, and the two Await helpers look for a server's start-up message
 * through it. Stop and Wait both reap the child and set the flag that keeps its process id from
 * being used again.
 */
#include "tests/e2e/ChildProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

namespace e2e {

// If a pipe cannot be made, pid_ stays -1 and Started() is false. A program that cannot be
// executed still counts as started, because the fork worked; it shows as closed output and exit
// status 127.
ChildProcess::ChildProcess(std::vector<std::string> args) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0) return;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    dup2(fromChild[1], STDERR_FILENO);
    // The child must drop its copy of the write end of its own input, or it would never see end of
    // file there.
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    // execv needs a null-terminated array and does not search PATH, so the first argument has to
    // be a path.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and buffered output copied from the test process.
    _exit(127);
  }
  close(toChild[0]);
  // While the parent held this write end, read would never report the end of the child's output.
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // A child that died must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  // SIGKILL cannot be caught or ignored, so the wait inside Stop ends.
  if (pid_ > 0 && !exited_) Stop(SIGKILL);
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void ChildProcess::Send(const std::string& line) {
  std::string text = line + "\n";
  size_t sent = 0;
  // write may take only part of the text, so the rest is sent in further rounds.
  while (in_ >= 0 && sent < text.size()) {
    ssize_t wrote = write(in_, text.data() + sent, text.size() - sent);
    if (wrote <= 0) return;
    sent += static_cast<size_t>(wrote);
  }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Buffered lines come first, so they are still handed out after the output has closed or with
    // a wait of zero. A last piece without a newline is not returned and shows only in output_.
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the deadline check above.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
    output_.append(chunk, static_cast<size_t>(got));
  }
}

std::optional<std::string> ChildProcess::WaitFor(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Lines that do not match are consumed; a later call will not see them, though Output() keeps
    // them.
    auto line = ReadLine(left);
    if (!line) return std::nullopt;
    if (match(*line)) return line;
  }
}

int ChildProcess::Stop(int signal) {
  if (pid_ <= 0 || exited_) return -1;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Once reaped, the id may be given to another process, so later calls must not signal it.
  exited_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Wait() {
  if (pid_ <= 0 || exited_) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  exited_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // The port is left at 0, so the system picks a free one and getsockname reads it back. Any
  // failure returns 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool AwaitListening(ChildProcess& server, std::chrono::milliseconds wait) {
  return server
      .WaitFor([](const std::string& line) { return line.find("listening on") != line.npos; }, wait)
      .has_value();
}

std::string AwaitBaseUrl(ChildProcess& backend, std::chrono::milliseconds wait) {
  auto line = backend.WaitFor(
      [](const std::string& l) { return l.find("listening on http://") != l.npos; }, wait);
  if (!line) return {};
  std::string url = line->substr(line->find("http://"));
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
  return url;
}

}  // namespace e2e
