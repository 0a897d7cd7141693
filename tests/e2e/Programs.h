#pragma once

#include <string>
#include <vector>

namespace e2e {

// True when an executable of that name is on PATH.
bool OnPath(const std::string& program);

// Runs a program (args[0] is its path) to its end and gives its exit status, -1 when it could not
// be started or did not exit normally. Sanitizer builds do not fail it on what Mesa and D-Bus keep
// allocated until the process ends; the game's own code is leak-checked by its unit tests.
int RunProgram(std::vector<std::string> args);
// The same, with what the program wrote to its standard output in `output`.
int RunProgram(std::vector<std::string> args, std::string& output);

// Window tests run on a display: on this process's own when it has one, else in a copy of this
// test process, running only the current test, under xvfb-run.
bool HasDisplay();
// Runs the current test in that copy; true when it passed there.
bool RunCurrentTestUnderXvfb();

}  // namespace e2e
