/*
 * Turns the child's listening line into a port number, or 0 when its output ends first.
 */
#include "tests/backend/support/ChildProcess.h"

namespace backend::testing {

int StartBackend(Child& child, std::string& output) {
  std::string line = child.WaitForLine("listening on http://127.0.0.1:");
  output = child.Output();
  if (line.empty()) return 0;
  // Starts only after WaitForLine has returned, because both read the same pipe.
  child.Drain();
  return std::stoi(line.substr(line.rfind(':') + 1));
}

}  // namespace backend::testing
