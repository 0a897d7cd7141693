#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backend::testing {

// A child process (a real partyrun-backend) with its standard output and error read through a
// pipe and kept for failure messages; killed and reaped by its id when the test lets go of it.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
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
  }
  ~Child() {
    Kill();
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Keeps reading output on a thread of its own, so a full pipe never blocks the child's log.
  void Drain() {
    drain_ = std::thread([this] {
      char chunk[4096];
      ssize_t n;
      while ((n = read(out_, chunk, sizeof chunk)) > 0) {
        std::lock_guard lock(mutex_);
        output_.append(chunk, static_cast<size_t>(n));
      }
    });
  }
  // Reads output until a line holds `marker`; returns that line, or "" at end of output.
  std::string WaitForLine(const std::string& marker) {
    std::string buffer;
    char chunk[512];
    for (;;) {
      size_t newline;
      while ((newline = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        {
          std::lock_guard lock(mutex_);
          output_ += line + "\n";
        }
        if (line.find(marker) != std::string::npos) return line;
      }
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  // Sends a signal and waits for the exit; returns the exit status, or -1 if it did not exit.
  int SignalAndWait(int signal) {
    if (pid_ <= 0) return -1;  // never kill(-1, …): that signals every process we may
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  std::string Output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  mutable std::mutex mutex_;
  std::string output_;
  std::thread drain_;
};

// Starts partyrun-backend on a free loopback port; 0 (with the program's output in `output`)
// when it did not say where it listens.
int StartBackend(Child& child, std::string& output);

}  // namespace backend::testing
