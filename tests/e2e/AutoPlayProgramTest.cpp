// The self-playing client's failures: each is a clear message and a non-zero exit, whatever stage
// it happens at (a refused password, a backend or a room service that cannot be reached, a room
// code that leads nowhere, a wait that lasts longer than its stage may), and options that cannot
// go together are refused before anything runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

struct Outcome {
  int code = -1;
  std::string output;
};

// Runs the program to its end (or kills it after `wait`), with standard output and error.
Outcome RunToEnd(std::vector<std::string> args, std::chrono::seconds wait = 60s) {
  e2e::ChildProcess process(std::move(args));
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (!process.Closed() && std::chrono::steady_clock::now() < deadline) {
    process.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
  }
  Outcome outcome;
  outcome.output = process.Output();
  outcome.code = process.Closed() ? process.Wait() : process.Stop(SIGKILL);
  return outcome;
}

class AutoPlayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    roomsPort_ = e2e::FreeUdpPort();
    rooms_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{PARTYRUN_ROOMS_BIN, "--port", std::to_string(roomsPort_), "--bind",
                                 "127.0.0.1", "--region", "asia"});
    ASSERT_TRUE(e2e::AwaitListening(*rooms_, 10s)) << rooms_->Output();
    backend_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{PARTYRUN_BACKEND_BIN, "--port", "0", "--bind", "127.0.0.1", "--db",
                                 (folder_.path() / "backend.sqlite").string()});
    url_ = e2e::AwaitBaseUrl(*backend_, 20s);
    ASSERT_FALSE(url_.empty()) << backend_->Output();
  }

  std::string PasswordFile(const std::string& name, const std::string& password) {
    std::string path = (folder_.path() / name).string();
    std::ofstream(path) << password << "\n";
    return path;
  }

  // The client playing as `user`, with the given extra options.
  // `device` names its data folder (the user's own by default).
  std::vector<std::string> Client(const std::string& user, const std::string& passwordFile,
                                  std::vector<std::string> extra, std::string device = {}) {
    if (device.empty()) device = user;
    std::vector<std::string> args = {
        PARTYRUN_BINARY, "--headless",  "--autoplay",
        "--user",        user,          "--password-file",
        passwordFile,    "--user-data", (folder_.path() / ("data-" + device)).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::vector<std::string> Servers() const {
    return {"--backend", url_, "--rooms", "127.0.0.1:" + std::to_string(roomsPort_)};
  }

  testing_support::TempDir folder_;
  int roomsPort_ = 0;
  std::unique_ptr<e2e::ChildProcess> rooms_;
  std::unique_ptr<e2e::ChildProcess> backend_;
  std::string url_;
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(AutoPlayProgram, ANewAccountIsRegisteredAndAWrongPasswordLaterIsRefused) {
  std::string right = PasswordFile("right.txt", "a-long-secret");
  // Registered and signed in, it reaches the lobby; a code no room has ends the run there.
  Outcome first = RunToEnd(Client("newcomer", right, Join(Servers(), {"--room", "00000"})));
  EXPECT_EQ(first.code, 1) << first.output;
  EXPECT_NE(first.output.find("\"scene\":\"Lobby\""), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("no room has the code 00000"), std::string::npos) << first.output;

  std::string wrong = PasswordFile("wrong.txt", "another-secret");
  // On another device, so no session of the first run is there to resume.
  Outcome second = RunToEnd(Client("newcomer", wrong, Servers(), "another-device"));
  EXPECT_EQ(second.code, 1) << second.output;
  EXPECT_NE(second.output.find("the password of newcomer is wrong"), std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("\"scene\":\"Lobby\""), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("another-secret"), std::string::npos) << "the password never shows";
}

TEST_F(AutoPlayProgram, UnreachableServersAndStagesThatDoNotEndAreFailures) {
  std::string password = PasswordFile("password.txt", "a-long-secret");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* message;
  };
  std::string nowhere = "127.0.0.1:" + std::to_string(e2e::FreeUdpPort());
  const std::vector<Case> cases = {
      {"no backend",
       {"--backend", "http://127.0.0.1:1", "--rooms", "127.0.0.1:" + std::to_string(roomsPort_)},
       "cannot reach the backend at http://127.0.0.1:1"},
      {"no room service",
       {"--backend", url_, "--rooms", nowhere, "--stage-seconds", "6"},
       "no lobby after 6 s, in scene \"Loading\""},
      {"a room nobody else joins",
       Join(Servers(), {"--room", "create", "--wait-players", "2", "--stage-seconds", "8"}),
       "stuck in scene \"Lobby\" for 8 s"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Outcome outcome = RunToEnd(Client("player" + std::to_string(++n), password, c.options));
    EXPECT_EQ(outcome.code, 1) << c.what << ":\n" << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.what << ":\n"
                                                                 << outcome.output;
  }
}

TEST(AutoPlayOptions, OptionsThatCannotGoTogetherAreRefused) {
  testing_support::TempDir folder;
  std::string password = (folder.path() / "password.txt").string();
  std::ofstream(password) << "a-long-secret\n";
  const std::vector<std::vector<std::string>> refused = {
      {"--headless", "--autoplay", "--user", "someone"},          // no password file
      {"--headless", "--autoplay", "--password-file", password},  // no user
      {"--headless", "--autoplay", "--user", "someone", "--password-file", password, "--client"},
      {"--headless", "--user", "someone"},  // --user without --autoplay
      {"--headless", "--room", "create"},
  };
  for (const auto& options : refused) {
    std::vector<std::string> args = {PARTYRUN_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    Outcome outcome = RunToEnd(args, 20s);
    EXPECT_EQ(outcome.code, 2) << outcome.output;
    EXPECT_NE(outcome.output.find("partyrun: "), std::string::npos) << outcome.output;
  }
}

}  // namespace
