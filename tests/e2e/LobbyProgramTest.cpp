// Two game clients, headless and driven through their screens, against the real room service and
// backend programs on loopback: sign-in, a private room by its code, the bots switch, leaving, a
// wrong code, logging out; and a room service that dies under a client in the lobby and comes
// back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The room service as a child process on loopback. The caller picks the port, so a second instance
// can take over the port the clients were given at their start.
class RoomsProgram {
 public:
  explicit RoomsProgram(int port)
      : process_({PARTYRUN_ROOMS_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1",
                  "--region", "asia"}) {}
  bool Ready() { return e2e::AwaitListening(process_, 10s); }
  e2e::ChildProcess& process() { return process_; }

 private:
  e2e::ChildProcess process_;
};

class BackendProgram {
 public:
  // Port 0 lets the system choose, so the address is known only through Url(). The database is a
  // file in the given folder, which must outlive the program.
  explicit BackendProgram(const std::filesystem::path& folder)
      : process_({PARTYRUN_BACKEND_BIN, "--port", "0", "--bind", "127.0.0.1", "--db",
                  (folder / "backend.sqlite").string()}) {}
  // The base address, once it listens.
  std::string Url() { return e2e::AwaitBaseUrl(process_, 20s); }
  e2e::ChildProcess& process() { return process_; }

 private:
  e2e::ChildProcess process_;
};

// One game client: commands in, state lines out.
class Client {
 public:
  Client(const std::string& backend, int roomsPort, const std::filesystem::path& folder, int seed)
      : process_({PARTYRUN_BINARY, "--headless", "--client", "--backend", backend, "--rooms",
                  "127.0.0.1:" + std::to_string(roomsPort), "--user-data", folder.string(),
                  "--seed", std::to_string(seed)}) {}

  void Send(const std::string& command) { process_.Send(command); }
  // Waits for a state line that satisfies the check; the last state seen either way.
  bool WaitState(const std::function<bool(const Json&)>& check,
                 std::chrono::milliseconds wait = 20s) {
    // The state kept from an earlier wait is tried first, because a client already in the wanted
    // state may print no further line. A check can therefore pass on a state from before the last
    // command, so it should ask for something that command changes.
    if (!last_.is_null() && check(last_)) return true;
    auto line = process_.WaitFor(
        [&](const std::string& text) {
          // With exceptions off, text that is not JSON parses to a discarded value, which is no
          // object, so other output is skipped rather than ending the test.
          auto parsed = Json::parse(text, nullptr, false);
          if (!parsed.is_object() || parsed.value("event", "") != "state") return false;
          // Stored before the check, so after a timeout last() still shows the newest state.
          last_ = parsed;
          return check(last_);
        },
        wait);
    return line.has_value();
  }
  bool InScene(const std::string& scene, std::chrono::milliseconds wait = 20s) {
    return WaitState([&](const Json& s) { return s["scene"] == scene; }, wait);
  }
  // Compares the whole list: the same rows in the same order, with none extra.
  bool Players(const std::vector<std::string>& rows) {
    return WaitState([&](const Json& s) { return s["players"] == Json(rows); });
  }
  // Registers, signs in and waits for the lobby.
  bool RegisterAndReachLobby(const std::string& user) {
    if (!InScene("AuthUser")) return false;
    Send("register " + user + " " + user + "@example.com secret-" + user);
    if (!WaitState([](const Json& s) { return s["warning"] == "Account Created!"; }, 30s)) {
      return false;
    }
    return SignIn(user);
  }
  bool SignIn(const std::string& user) {
    Send("signin " + user + " secret-" + user);
    return WaitState([&](const Json& s) { return s["scene"] == "Lobby" && s["profile"] == user; },
                     40s);
  }
  int Quit() {
    Send("quit");
    // The result of this wait is ignored: Stop runs either way, and what it returns is what the
    // tests compare with 0.
    process_.WaitFor([](const std::string& l) { return l.find("\"done\"") != std::string::npos; },
                     10s);
    return process_.Stop(SIGTERM);
  }
  const Json& last() const { return last_; }
  std::string Output() const { return process_.Output().substr(0, 20000); }

 private:
  e2e::ChildProcess process_;
  Json last_;
};

TEST(LobbyProgram, TwoPlayersSignInMeetByCodeAndPartAgain) {
  testing_support::TempDir folder;
  // Chosen before anything starts, since the service and both clients take it on their command
  // lines.
  int port = e2e::FreeUdpPort();
  RoomsProgram rooms(port);
  ASSERT_TRUE(rooms.Ready()) << rooms.process().Output();
  BackendProgram backend(folder.path());
  std::string url = backend.Url();
  ASSERT_FALSE(url.empty()) << backend.process().Output();

  Client host(url, port, folder.path() / "host", 11);
  Client guest(url, port, folder.path() / "guest", 12);
  ASSERT_TRUE(host.RegisterAndReachLobby("alice")) << host.Output();
  ASSERT_TRUE(guest.RegisterAndReachLobby("bob")) << guest.Output();

  host.Send("create");
  ASSERT_TRUE(host.Players({"(Host) alice"})) << host.Output();
  // last() is the state that just satisfied Players, so the code belongs to the room with alice in
  // it.
  std::string code = host.last()["room"];
  ASSERT_EQ(code.size(), 5u) << code;
  EXPECT_EQ(code.find('9'), std::string::npos);
  guest.Send("join " + code);
  std::vector<std::string> both = {"(Host) alice", "bob"};
  ASSERT_TRUE(guest.Players(both)) << guest.Output();
  // The two clients print their own states, so each is waited for separately.
  ASSERT_TRUE(host.Players(both)) << host.Output();
  EXPECT_EQ(guest.last()["bots"], "Bot:True");

  host.Send("bots off");
  ASSERT_TRUE(guest.WaitState([](const Json& s) { return s["bots"] == "Bot:False"; }))
      << guest.Output();

  guest.Send("leave");
  ASSERT_TRUE(host.Players({"(Host) alice"})) << host.Output();
  ASSERT_TRUE(guest.WaitState([](const Json& s) {
    return s["room"] == "" && s["players"].empty();
  })) << guest.Output();

  // A code that cannot be the host's still open room: 00000, or 11111 when the room itself has
  // 00000.
  guest.Send(std::string("join ") + (code == "00000" ? "11111" : "00000"));
  ASSERT_TRUE(guest.WaitState([](const Json& s) {
    return s["notice"] == "No room has that code. Check the code and try again.";
  })) << guest.Output();

  // Back in the lobby, the host logs out.
  host.Send("leave");
  host.Send("logout");
  ASSERT_TRUE(host.InScene("AuthUser")) << host.Output();
  ASSERT_TRUE(host.SignIn("alice")) << host.Output();

  EXPECT_EQ(host.Quit(), 0);
  EXPECT_EQ(guest.Quit(), 0);
}

TEST(LobbyProgram, AClientInTheLobbyRetriesWhileTheRoomServiceIsDownAndReconnects) {
  testing_support::TempDir folder;
  int port = e2e::FreeUdpPort();
  auto rooms = std::make_unique<RoomsProgram>(port);
  ASSERT_TRUE(rooms->Ready()) << rooms->process().Output();
  BackendProgram backend(folder.path());
  std::string url = backend.Url();
  ASSERT_FALSE(url.empty()) << backend.process().Output();
  Client player(url, port, folder.path() / "player", 21);
  ASSERT_TRUE(player.RegisterAndReachLobby("carol")) << player.Output();

  // SIGKILL cannot be caught, so the service gets no chance to tell its client that it is going.
  rooms->process().Stop(SIGKILL);
  ASSERT_TRUE(player.WaitState(
      [](const Json& s) {
        return s["scene"] == "Loading" &&
               s["status"].get<std::string>().find("Retrying in") != std::string::npos;
      },
      60s))
      << player.Output();

  // The same port again, since the client was given it once at its start. The new service is
  // started before the old object is destroyed, which works only because the old process has been
  // stopped above.
  rooms = std::make_unique<RoomsProgram>(port);
  ASSERT_TRUE(rooms->Ready()) << rooms->process().Output();
  ASSERT_TRUE(player.WaitState(
      [](const Json& s) { return s["scene"] == "Lobby" && s["connected"] == true; }, 90s))
      << player.Output();
  EXPECT_EQ(player.Quit(), 0);
}

}  // namespace
