#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/core/Settings.h"

namespace engine {
class App;
class ComponentRegistry;
class Log;
}  // namespace engine
namespace net {
class MemoryNetwork;
class MemoryTransport;
class NetworkService;
class RoomServer;
}  // namespace net
namespace partyrun {
class BackendSetup;
}

namespace game {

class RunTimeManager;

// One peer in a room of its own on simulated time, which the headless round and match runners
// play in: an in-process room relay on an in-memory network, the App on a manual clock with the
// network, physics and the match backend, and the start scene holding the match state and the
// loading view. The local player only watches: the room has a seat per bot and one for it, and
// the match list is the bots'.
class HeadlessRoom {
 public:
  static constexpr int kMaxBots = 20;

  struct Options {
    uint64_t seed = 1;
    std::filesystem::path dataDir;
    std::filesystem::path userDataDir;
    engine::Settings settings;
    std::string logFile;  // empty: no log file
    // The component names scenes may use; empty: the match's own only, too few for a map scene.
    std::shared_ptr<const engine::ComponentRegistry> registry;
    int bots = kMaxBots;
    // "hard", "medium" or "easy": the bots' driver; empty: what the character template says.
    std::string difficulty = "hard";
    // The local player runs too (and takes one of the seats); otherwise it only watches.
    bool localPlays = false;
    // Called as the room opens, before any map loads: adds the window and drawing.
    std::function<bool(engine::App& app)> addWindow;
  };
  static constexpr const char* kLocalNickname = "player";

  // The message for bot count or difficulty a room cannot be played with; empty when both do.
  // A local player who plays takes one of the seats.
  static std::string CheckOptions(int bots, const std::string& difficulty, bool localPlays = false);
  // The component names of the match alone (the network, UI, physics, animation, audio).
  static std::shared_ptr<const engine::ComponentRegistry> MatchRegistry();
  // Seconds as the runners print them: to the millisecond.
  static double Rounded(double seconds);
  // The name the runners give bot `index` (1-based): "Bot01", "Bot02", ...
  static std::string BotName(int index);

  explicit HeadlessRoom(Options options);
  ~HeadlessRoom();
  HeadlessRoom(const HeadlessRoom&) = delete;
  HeadlessRoom& operator=(const HeadlessRoom&) = delete;

  engine::App& app() { return *app_; }
  // The match state of the start scene; null when its template could not be made.
  RunTimeManager* match() const { return match_; }

  // Adds the backend client, connects to the relay, creates the room and gives the match state
  // the bots' match list. False with a message on err.
  bool Open(std::ostream& err);
  // One fixed step of the relay and the App. Call with the App current.
  void Tick() { Step(1); }
  // One frame of `ticks` fixed ticks of simulated time (one, or what a slow frame owes): the
  // relay, then the App.
  void Step(int ticks);
  // Ticks until `done` holds or `seconds` of simulated time have passed; what `done` says last.
  bool RunUntil(const std::function<bool()>& done, double seconds);
  // The most characters (objects tagged "Player") seen at once since the last restart, looked at
  // once a simulated second: a round whose characters never all appeared decided nothing.
  size_t mostCharacters() const { return mostCharacters_; }
  void RestartCharacterCount() { mostCharacters_ = 0; }

 private:
  Options options_;
  std::unique_ptr<net::MemoryNetwork> memory_;
  std::unique_ptr<net::MemoryTransport> serverTransport_;
  std::unique_ptr<engine::Log> serverLog_;
  std::unique_ptr<net::RoomServer> server_;
  // Before the App, so a backend it starts outlives the App's client.
  std::unique_ptr<partyrun::BackendSetup> backend_;
  std::unique_ptr<engine::App> app_;
  net::NetworkService* network_ = nullptr;
  RunTimeManager* match_ = nullptr;
  int64_t nowMicros_ = 0;
  int64_t ticks_ = 0;
  size_t mostCharacters_ = 0;
};

}  // namespace game
