/*
 * Launches the backend as a child process and keeps the port parsed from its listening line.
 */
#include "tests/backend/support/BackendProcess.h"

#include <signal.h>

namespace backend::testing {

BackendProcess::BackendProcess(const std::string& exe, const std::string& database,
                               const std::string& settingsFile)
    : child_(
          {exe, "--port", "0", "--bind", "127.0.0.1", "--db", database, "--config", settingsFile}) {
  std::string output;
  port_ = StartBackend(child_, output);
}

BackendProcess::~BackendProcess() {
  // After an explicit Stop() this does nothing, since the child's process id is already cleared.
  Stop();
}

int BackendProcess::Stop() {
  return child_.SignalAndWait(SIGTERM);
}

}  // namespace backend::testing
