#pragma once

#include <string>

#include "tests/backend/support/ChildProcess.h"

namespace backend::testing {

// The real partyrun-backend program, started on 127.0.0.1 and a free port and stopped by its
// process id (SIGTERM) when destroyed. Its output is kept for failure messages.
class BackendProcess {
 public:
  // Starts `exe --port 0 --bind 127.0.0.1 --db database --config settingsFile` and waits for it
  // to listen; Port() is 0 when it did not (Output() tells why).
  BackendProcess(const std::string& exe, const std::string& database,
                 const std::string& settingsFile);
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Output() const { return child_.Output(); }
  // Sends SIGTERM and waits; the exit status, -1 when it did not exit normally.
  int Stop();

 private:
  Child child_;
  int port_ = 0;
};

}  // namespace backend::testing
