/*
 * Runs other programs to their end for the tests and hands back their exit status, with their
 * standard output when asked. Both forms of RunProgram end in Spawn, which blocks until the child
 * has exited. A window test without a display uses the same path to start this test binary again
 * under xvfb-run.
 */
#include "tests/e2e/Programs.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace e2e {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

int Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // An inherited ASAN_OPTIONS is dropped so the one appended below is the only one the child
    // sees.
    if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since growing it could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProgram(std::vector<std::string> args) {
  return Spawn(std::move(args), nullptr);
}

int RunProgram(std::vector<std::string> args, std::string& output) {
  output.clear();
  // A file rather than a pipe: the program may write more than a pipe holds before it exits.
  std::string path = (std::filesystem::temp_directory_path() / "partyrun-e2e-out-XXXXXX").string();
  // mkstemp fills in the XXXXXX in place, so path names the real file from here on.
  int fd = mkstemp(path.data());
  if (fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  int code = Spawn(std::move(args), &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  std::filesystem::remove(path);
  return code;
}

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool RunCurrentTestUnderXvfb() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // The copy finds the DISPLAY set by xvfb-run, so HasDisplay() is true there and it does not
  // start another copy.
  return RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1280x720x24", self, filter}) == 0;
}

}  // namespace e2e
