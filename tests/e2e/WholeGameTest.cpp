// The whole game, from sign-in to the crown and back, with real programs: the backend, the room
// service and three self-playing clients (`partyrun --headless --autoplay`). Two of them meet in
// a private room by its code and play one match with 18 bots; the third plays a random match
// with 19 bots. Every client gets back to the lobby; the two in one room saw the same match list,
// the same lists at the end of every round, the same podium and winner; every balance moved by
// exactly the reward of its place; the backend recorded each client's match start as the client
// played it. Run on loopback with the backend on SQLite, and with the backend on PostgreSQL and
// the clients and the room service in network namespaces of their own, joined by a link that
// delays each way by 100 ms and drops 20 % of the room traffic each way.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/store/MatchStore.h"
#include "backend/store/OpenStore.h"
#include "backend/store/Store.h"
#include "backend/store/UserStore.h"
#include "tests/backend/support/TestDatabase.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using backend::testing::DatabaseKind;
using backend::testing::TestDatabase;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A whole match of twenty on real time, every round to its end.
constexpr auto kMatchWait = std::chrono::minutes(12);

// Runs a command to its end; its exit status.
int Shell(const std::string& command) {
  return e2e::RunProgram({"/bin/sh", "-c", command});
}

// Two network namespaces, the clients' and the room service's, joined by a link through a
// wire filter that delays both directions; the room service's namespace drops a share of the
// room traffic in each direction. Torn down, with the switch and the filter it started, when it
// goes.
class LossyLink {
 public:
  static constexpr const char* kClientsAddress = "10.231.77.1";
  static constexpr const char* kRoomsAddress = "10.231.77.2";

  // Empty with the reason when this machine cannot make one.
  static std::unique_ptr<LossyLink> Create(const std::filesystem::path& folder, int roomsPort,
                                           int delayMs, int lossPercent, std::string& reason) {
    if (geteuid() != 0) {
      reason = "network namespaces need root";
      return nullptr;
    }
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"}) {
      if (!e2e::OnPath(tool)) {
        reason = std::string("no ") + tool + " on PATH (packages iproute2, nftables, vde2)";
        return nullptr;
      }
    }
    std::unique_ptr<LossyLink> link(new LossyLink());
    std::string id = std::to_string(getpid());
    link->clients_ = "prc" + id;
    link->rooms_ = "prr" + id;
    link->folder_ = folder;
    if (!link->Build(roomsPort, delayMs, lossPercent)) {
      reason = "setting up the namespaces failed: " + link->failed_;
      return nullptr;
    }
    return link;
  }
  ~LossyLink() {
    // Processes inside the namespaces were the test's and are stopped by then; the switch and
    // the filter are found by the namespace they run in.
    for (const std::string& ns : {clients_, rooms_}) {
      Shell("for p in $(ip netns pids " + ns + " 2>/dev/null); do kill -9 $p; done");
      Shell("ip netns delete " + ns + " 2>/dev/null");
    }
  }
  // A program's arguments run inside one of the namespaces.
  std::vector<std::string> InClients(std::vector<std::string> args) const {
    return Inside(clients_, std::move(args));
  }
  std::vector<std::string> InRooms(std::vector<std::string> args) const {
    return Inside(rooms_, std::move(args));
  }

 private:
  LossyLink() = default;
  static std::vector<std::string> Inside(const std::string& ns, std::vector<std::string> args) {
    std::vector<std::string> all = {"/usr/sbin/ip", "netns", "exec", ns};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  bool Run(const std::string& command) {
    if (Shell(command) == 0) return true;
    if (failed_.empty()) failed_ = command;
    return false;
  }
  bool Build(int roomsPort, int delayMs, int lossPercent) {
    std::string c = "ip netns exec " + clients_ + " ";
    std::string r = "ip netns exec " + rooms_ + " ";
    std::string sock = (folder_ / "switch").string();
    std::string port = std::to_string(roomsPort);
    std::string loss = std::to_string(lossPercent);
    std::string drop = lossPercent > 0 ? " numgen random mod 100 \\< " + loss + " drop" : " accept";
    return Run("ip netns add " + clients_) && Run("ip netns add " + rooms_) &&
           Run(c + "ip link set lo up") && Run(r + "ip link set lo up") &&
           Run(c + "vde_switch --daemon --hub --tap tapc --sock " + sock + " </dev/null >" +
               (folder_ / "switch.log").string() + " 2>&1") &&
           WaitFor(c + "ip link show tapc") &&
           Run(r + "setsid -f sh -c 'sleep infinity | wirefilter -v " + sock + ":tap://tapr -d " +
               std::to_string(delayMs) + "' </dev/null >" + (folder_ / "filter.log").string() +
               " 2>&1") &&
           WaitFor(r + "ip link show tapr") &&
           Run(c + "ip addr add " + kClientsAddress + "/24 dev tapc") &&
           Run(c + "ip link set tapc up") &&
           Run(r + "ip addr add " + kRoomsAddress + "/24 dev tapr") &&
           Run(r + "ip link set tapr up") && Run(r + "nft add table inet lossy") &&
           Run(r + "nft add chain inet lossy in '{ type filter hook input priority 0; }'") &&
           Run(r + "nft add chain inet lossy out '{ type filter hook output priority 0; }'") &&
           Run(r + "nft add rule inet lossy in udp dport " + port + drop) &&
           Run(r + "nft add rule inet lossy out udp sport " + port + drop);
  }
  bool WaitFor(const std::string& command) {
    for (int i = 0; i < 50; ++i) {
      if (Shell(command + " >/dev/null 2>&1") == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    if (failed_.empty()) failed_ = command;
    return false;
  }

  std::string clients_;
  std::string rooms_;
  std::filesystem::path folder_;
  std::string failed_;
};

// What one self-playing client printed.
struct Played {
  int exitCode = -1;
  std::vector<Json> lines;
  std::string output;
  Json Last(const std::string& event) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->value("event", "") == event) return *it;
    }
    return Json();
  }
  std::vector<std::string> Scenes() const {
    std::vector<std::string> scenes;
    for (const auto& line : lines) {
      if (line.value("event", "") == "scene") scenes.push_back(line["scene"]);
    }
    return scenes;
  }
};

class AutoClient {
 public:
  AutoClient(std::vector<std::string> args) : process_(std::move(args)) {}
  // The first line with this event.
  std::optional<Json> WaitEvent(const std::string& event, std::chrono::milliseconds wait) {
    auto line = process_.WaitFor(
        [&](const std::string& text) {
          auto parsed = Json::parse(text, nullptr, false);
          return parsed.is_object() && parsed.value("event", "") == event;
        },
        wait);
    if (!line) return std::nullopt;
    return Json::parse(*line);
  }
  // Reads to the end of the output (the program exits by itself), then collects its lines.
  Played Finish(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (!process_.ReadLine(left) && process_.Closed()) break;
    }
    Played played;
    played.output = process_.Output();
    played.exitCode = process_.Closed() ? process_.Wait() : process_.Stop(SIGKILL);
    std::istringstream in(played.output);
    for (std::string line; std::getline(in, line);) {
      auto parsed = Json::parse(line, nullptr, false);
      if (parsed.is_object() && parsed.contains("event")) played.lines.push_back(parsed);
    }
    return played;
  }
  e2e::ChildProcess& process() { return process_; }

 private:
  e2e::ChildProcess process_;
};

struct Variant {
  DatabaseKind database = DatabaseKind::Sqlite;
  bool lossy = false;   // through the namespaces' link, delayed 100 ms each way
  int lossPercent = 0;  // of the room traffic, each way, on that link
};

int64_t SettingsReward(int place) {
  if (place < 1) return 0;
  std::ifstream in(testing_support::SourceDataDir() / "config" / "default-settings.json");
  Json settings = Json::parse(in);
  return settings["server"]["playRewardGold"][place - 1].get<int64_t>();
}

std::string Brief(const Played& played) {
  const std::string& text = played.output;
  return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
}

// With PARTYRUN_E2E_KEEP naming a folder, every program's whole output is written to a folder
// of the case's name in it: a failure's brief shows only the end of one client's.
void KeepOutputs(const std::map<std::string, Played>& played, e2e::ChildProcess& rooms) {
  const char* keep = std::getenv("PARTYRUN_E2E_KEEP");
  if (!keep || !*keep) return;
  std::filesystem::path folder =
      std::filesystem::path(keep) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(folder);
  for (const auto& [user, run] : played) std::ofstream(folder / (user + ".log")) << run.output;
  std::ofstream(folder / "rooms.log") << rooms.Output();
}

void PlayWholeGame(const Variant& variant) {
  if (kSanitized) {
    GTEST_SKIP() << "three clients and a twenty-seat match on real time do not keep pace under "
                    "the sanitizers; the normal build runs this";
  }
  std::string skip;
  auto database = TestDatabase::Create(variant.database, skip);
  if (!database) GTEST_SKIP() << skip;
  testing_support::TempDir folder;
  int roomsPort = e2e::FreeUdpPort();
  std::unique_ptr<LossyLink> link;
  if (variant.lossy) {
    link = LossyLink::Create(folder.path(), roomsPort, 100, variant.lossPercent, skip);
    if (!link) GTEST_SKIP() << skip;
  }
  auto inClients = [&](std::vector<std::string> args) {
    return link ? link->InClients(std::move(args)) : args;
  };
  std::string roomsHost = link ? LossyLink::kRoomsAddress : "127.0.0.1";
  // Over a lossy link a reliable message may need many resends, each waiting twice as long as
  // the one before: both ends wait a minute for an answer rather than a resend count.
  const char* linkTimeout = variant.lossPercent > 0 ? "60000" : "0";
  std::string roomsSettings = (folder.path() / "rooms.json").string();
  const char* resendWait = variant.lossPercent > 0 ? "1000" : "0";
  std::ofstream(roomsSettings) << R"({"peerTimeoutMs": )" << linkTimeout
                               << R"(, "maxResendWaitMs": )" << resendWait << "}";
  std::vector<std::string> roomsArgs = {PARTYRUN_ROOMS_BIN,
                                        "--port",
                                        std::to_string(roomsPort),
                                        "--bind",
                                        roomsHost,
                                        "--region",
                                        "asia",
                                        "--config",
                                        roomsSettings};
  e2e::ChildProcess rooms(link ? link->InRooms(roomsArgs) : roomsArgs);
  ASSERT_TRUE(e2e::AwaitListening(rooms, 20s)) << rooms.Output();
  // The backend runs beside the clients, in their namespace when there is one.
  std::string backendDb = link ? database->LocationWithoutNetwork() : database->Location();
  if (backendDb.empty()) GTEST_SKIP() << "the PostgreSQL of the tests keeps no Unix socket";
  e2e::ChildProcess backendProgram(
      inClients({PARTYRUN_BACKEND_BIN, "--port", "0", "--bind", "127.0.0.1", "--db", backendDb}));
  std::string url = e2e::AwaitBaseUrl(backendProgram, 30s);
  ASSERT_FALSE(url.empty()) << backendProgram.Output();

  std::string passwordFile = (folder.path() / "password.txt").string();
  std::ofstream(passwordFile) << "a-long-secret\n";
  // Shorter round time limits, the same on every peer: each round still plays to its end.
  std::string settings = (folder.path() / "settings.json").string();
  std::ofstream(settings) << R"({"rounds": {"maxSeconds": 20}, "rooms": {"peerTimeoutMs": )"
                          << linkTimeout << R"(, "maxResendWaitMs": )" << resendWait << "}}";
  auto client = [&](const std::string& user, std::vector<std::string> extra) {
    std::vector<std::string> args = {PARTYRUN_BINARY,
                                     "--headless",
                                     "--autoplay",
                                     "--user",
                                     user,
                                     "--password-file",
                                     passwordFile,
                                     "--backend",
                                     url,
                                     "--rooms",
                                     roomsHost + ":" + std::to_string(roomsPort),
                                     "--config",
                                     settings,
                                     "--stage-seconds",
                                     "150",
                                     "--user-data",
                                     (folder.path() / user).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<AutoClient>(inClients(args));
  };
  auto host = client("hostess", {"--room", "create", "--wait-players", "2"});
  auto room = host->WaitEvent("room", 90s);
  ASSERT_TRUE(room) << host->process().Output();
  std::string code = (*room)["room"];
  auto guest = client("guest", {"--room", code});
  // A started room stays open to searchers for a moment; the random search begins once the
  // room's match is under way, so that it finds a match of its own.
  auto begun = host->WaitEvent("round", kMatchWait);
  ASSERT_TRUE(begun) << host->process().Output();
  auto loner = client("loner", {});

  std::map<std::string, Played> played;
  played["hostess"] = host->Finish(kMatchWait);
  played["guest"] = guest->Finish(kMatchWait);
  played["loner"] = loner->Finish(kMatchWait);
  KeepOutputs(played, rooms);
  for (auto& [user, run] : played) {
    ASSERT_EQ(run.exitCode, 0) << user << ":\n" << Brief(run);
    std::vector<std::string> scenes = run.Scenes();
    ASSERT_FALSE(scenes.empty()) << user;
    EXPECT_EQ(scenes.back(), "Lobby") << user << " ends in the lobby";
    for (const char* scene : {"AuthUser", "MapLoader", "Winner", "Result"}) {
      EXPECT_NE(std::find(scenes.begin(), scenes.end(), scene), scenes.end())
          << user << " went through " << scene;
    }
  }
  Json a = played["hostess"].Last("match");
  Json b = played["guest"].Last("match");
  Json c = played["loner"].Last("match");
  ASSERT_TRUE(a.is_object() && b.is_object() && c.is_object());

  // The private room: both peers played the same match.
  EXPECT_EQ(a["room"], code);
  EXPECT_EQ(b["room"], code);
  EXPECT_EQ(a["names"].size(), 20u) << a["names"].dump();
  EXPECT_EQ(a["real_players"], 2);
  EXPECT_EQ(b["real_players"], 2);
  EXPECT_EQ(a["names"], b["names"]);
  ASSERT_EQ(a["rounds"].size(), b["rounds"].size());
  for (size_t i = 0; i < a["rounds"].size(); ++i) {
    const Json& ra = a["rounds"][i];
    const Json& rb = b["rounds"][i];
    std::cout << "round " << i + 1 << " " << ra["map"] << ": hostess " << ra["qualified"].dump()
              << " / guest " << rb["qualified"].dump() << "\n";
    EXPECT_EQ(ra["map"], rb["map"]) << "round " << i + 1;
    EXPECT_EQ(ra["qualified"], rb["qualified"]) << "round " << i + 1;
    EXPECT_EQ(ra["eliminated"], rb["eliminated"]) << "round " << i + 1;
  }
  EXPECT_EQ(a["podium"], b["podium"]);
  EXPECT_EQ(a["winner"], b["winner"]);
  EXPECT_FALSE(a["winner"].get<std::string>().empty());
  for (const Json* match : {&a, &b, &c}) {
    ASSERT_FALSE(match->at("podium").empty()) << match->dump();
    EXPECT_EQ(match->at("podium")[0], match->at("winner"));
  }

  // The random match: alone with the bots.
  EXPECT_EQ(c["names"].size(), 20u) << c["names"].dump();
  EXPECT_EQ(c["real_players"], 1);
  EXPECT_EQ(c["room"], "");

  // Every balance moved by the reward of its place, and the backend's start records.
  rooms.Stop(SIGTERM);
  backendProgram.Stop(SIGTERM);
  auto store = backend::OpenStore(database->Location());
  for (const auto& [user, run] : played) {
    Json match = run.Last("match");
    int place = match["place"];
    int64_t before = match["balances_before"]["golds"];
    int64_t after = match["balances_after"]["golds"];
    EXPECT_EQ(after - before, SettingsReward(place)) << user << " placed " << place;
    auto account = store->Users().FindByName(user);
    ASSERT_TRUE(account) << user;
    auto starts = store->Matches().Starts(account->id);
    ASSERT_EQ(starts.size(), 1u) << user << " started one match";
    EXPECT_EQ(starts[0].players, match["real_players"].get<int64_t>()) << user;
    EXPECT_EQ(starts[0].customMaps, match["custom_maps"].get<bool>()) << user;
    EXPECT_EQ(starts[0].paid, place > 0) << user;
    if (place > 0) {
      EXPECT_EQ(starts[0].rewardPosition, place) << user;
      EXPECT_EQ(starts[0].goldsBefore, before) << user;
      EXPECT_EQ(starts[0].goldsAfter, after) << user;
    }
  }
}

TEST(WholeGame, ThreeClientsPlayFromSignInToTheCrownAndBack) {
  PlayWholeGame({DatabaseKind::Sqlite, false});
}

// The backend on PostgreSQL, and the clients reach the room service over a link that delays each
// way by 100 ms and drops a fifth of the room traffic each way.
TEST(WholeGame, TheSameOnPostgresOverALinkThatDelaysAndDropsRoomTraffic) {
  PlayWholeGame({DatabaseKind::Postgres, true, 20});
}

}  // namespace
