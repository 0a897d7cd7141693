#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace backend::testing {

// A throwaway SMTP server on 127.0.0.1 and a free port: it accepts every message (no TLS, no
// log-in), keeps it, and lets a test wait for it. One connection at a time, which is all a test
// needs. Stops when destroyed.
class SmtpSink {
 public:
  struct Message {
    std::string from;                     // MAIL FROM:<…> as given
    std::vector<std::string> recipients;  // RCPT TO:<…> as given
    std::string data;                     // headers and body, dot-stuffing undone
  };

  SmtpSink();  // throws std::runtime_error when it cannot listen
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The next message not yet taken, waiting up to `timeout` for it.
  std::optional<Message> Take(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  size_t Received() const;

 private:
  void Serve();
  void Converse(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
  size_t taken_ = 0;
};

}  // namespace backend::testing
