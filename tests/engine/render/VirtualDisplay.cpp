/*
 * Makes sure DISPLAY names an X server before anything is drawn. The constructor takes an existing
 * value as it is; otherwise it spawns Xvfb, reads the display number the server reports through a
 * pipe and exports it as DISPLAY. server_ is non-zero only when a process of our own has to be
 * stopped, which is how the destructor knows whether to touch anything.
 */
#include "tests/engine/render/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

extern char** environ;

namespace engine::testing_render {

namespace {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    auto candidate = std::filesystem::path(dir) / program;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    ready_ = true;
    return;
  }
  Start();
}

void VirtualDisplay::Start() {
  std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) {
    problem_ = "no DISPLAY and no Xvfb (Debian package xvfb)";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    problem_ = "no pipe for Xvfb";
    return;
  }
  // Xvfb picks a free display itself and writes its number to the pipe once it accepts clients.
  std::vector<std::string> args = {
      xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"};
  // argv points into the strings of args, so args must stay unchanged until posix_spawn has
  // returned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&server_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end: if Xvfb exits early, read then returns 0 and
  // ends the loop below, instead of poll waiting out its 20 seconds.
  close(fds[1]);
  if (spawned != 0) {
    server_ = 0;
    close(fds[0]);
    problem_ = "Xvfb did not start";
    return;
  }
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  while (poll(&wait, 1, 20000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // On this failure server_ stays set, so the destructor still ends the process.
  if (number.empty()) {
    problem_ = "Xvfb gave no display number";
    return;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  ready_ = true;
}

VirtualDisplay::~VirtualDisplay() {
  if (!server_) return;
  unsetenv("DISPLAY");
  kill(server_, SIGTERM);
  int status = 0;
  waitpid(server_, &status, 0);
}

}  // namespace engine::testing_render
