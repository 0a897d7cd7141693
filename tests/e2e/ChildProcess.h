#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A program running beside the test: its standard input is a pipe the test writes, its standard
// output (and error) a pipe the test reads line by line. Stopped by its process id when the test
// asks or at the latest when this goes.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Send(const std::string& line);
  // The next line of its output, or nothing once the wait is over or the output closed.
  std::optional<std::string> ReadLine(std::chrono::milliseconds wait);
  // Reads lines until one satisfies `match` (returned) or the wait is over.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds wait);
  // Everything read so far, for failure messages.
  const std::string& Output() const { return output_; }
  // Sends the signal and waits for the exit; the exit status, or -1 when killed by a signal.
  int Stop(int signal);
  // Whether its output has ended (it exited, or closed it).
  bool Closed() const { return out_ < 0; }
  // Waits for the exit of a program that ends by itself; its status as Stop gives it.
  int Wait();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string output_;
  bool exited_ = false;
};

// A UDP port on loopback that nothing listens on right now.
int FreeUdpPort();

// Reads a server's output (the room service's, the backend's) until it says it listens; false
// when the wait is over first.
bool AwaitListening(ChildProcess& server, std::chrono::milliseconds wait);
// Reads the backend's output until it says where it listens: its base address ("http://..."),
// or empty when the wait is over first.
std::string AwaitBaseUrl(ChildProcess& backend, std::chrono::milliseconds wait);

}  // namespace e2e
