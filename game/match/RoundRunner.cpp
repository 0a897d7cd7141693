/*
 * Wires a complete match into one process: a memory network, a room server on it, and an app whose
 * client joins that server. Run drives all three from a single tick function, so network and game
 * time advance in step and no real waiting is needed. It loads the match state, checks the map,
 * opens a room, fills the match list, loads the map and then ticks until the recorded next scene
 * is active. Each stage has its own limit in simulated seconds or fails at once with a message.
 */
#include "game/match/RoundRunner.h"

#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/match/MatchBackend.h"
#include "game/match/MatchComponents.h"
#include "game/match/RunTimeManager.h"
#include "net/server/RoomServer.h"
#include "net/transport/MemoryNetwork.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {

constexpr const char* kRelayAddress = "rooms";
constexpr const char* kAppVersion = "round";
constexpr const char* kStartScene = "RoundStart";

// Pads to two digits, so 3 gives Bot03 and 12 gives Bot12; a three-digit index is written in full.
std::string BotName(int index) {
  std::ostringstream name;
  name << "Bot" << std::setw(2) << std::setfill('0') << index;
  return name.str();
}

}  // namespace

int RoundRunner::Run(std::ostream& out, std::ostream& err) {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  engine::RegisterUiComponents(*registry);
  engine::RegisterPhysicsComponents(*registry);
  engine::RegisterAnimComponents(*registry);
  engine::RegisterAudioComponents(*registry);
  RegisterMatchComponents(*registry);

  net::MemoryNetwork memory(options_.seed);
  auto serverTransport = memory.Listen(kRelayAddress);
  engine::Log serverLog(engine::Log::Options{"rooms", false, ""});
  net::RoomServerSettings serverSettings;
  serverSettings.appVersion = kAppVersion;
  serverSettings.seed = options_.seed;
  net::RoomServer server(*serverTransport, serverLog, serverSettings);

  auto clock = std::make_shared<engine::ManualClock>();
  engine::AppOptions appOptions;
  appOptions.name = "partyrun";
  appOptions.seed = options_.seed;
  appOptions.clock = clock;
  appOptions.dataDir = options_.dataDir;
  appOptions.userDataDir = options_.userDataDir;
  appOptions.settings = options_.settings;
  appOptions.registry = registry;
  appOptions.logToConsole = false;
  appOptions.logFile = options_.logFile;
  engine::App app(std::move(appOptions));
  engine::AppScope scope(app);

  net::NetworkServiceSettings netSettings;
  netSettings.client.appVersion = kAppVersion;
  netSettings.client.nickname = "player";
  auto& network = app.AddService(
      std::make_unique<net::NetworkService>(app, memory.CreateClient(), netSettings));
  app.AddService(std::make_unique<engine::Physics>(app));
  app.AddService<MatchBackend>(std::make_unique<HttpMatchBackend>(app));

  int64_t now = 0;
  // The network and the app each move on by one step, while the server is given the running total
  // in `now`. Messages are advanced and the server serviced before the app ticks, in the same
  // order each time.
  auto tick = [&] {
    now += engine::Time::kTickMicros;
    memory.Advance(engine::Time::kTickMicros);
    server.Service(now);
    app.Tick();
  };
  // Tests `done` before each tick and once more after the last, so a condition that already holds
  // costs no tick and one met by the final tick still counts.
  auto runUntil = [&](const std::function<bool()>& done, double seconds) {
    auto ticks = static_cast<int64_t>(seconds * engine::Time::kTicksPerSecond);
    for (int64_t i = 0; i < ticks; ++i) {
      if (done()) return true;
      tick();
    }
    return done();
  };

  app.scenes().AddSceneDocument(kStartScene, nlohmann::json{{"objects", nlohmann::json::array()}});
  app.scenes().LoadSceneImmediately(kStartScene);
  app.Instantiate("RunTimeManager");
  app.Instantiate("LoadingMapScreen");
  auto* match = RunTimeManager::Instance();
  if (!match) {
    err << "partyrun: the match state could not be created (template RunTimeManager)\n";
    return 1;
  }
  // FindMap searches the list that Awake filled with active maps, so an inactive map ends here
  // too. The scene is checked as well, since map data alone gives nothing to load.
  const MapData* map = match->FindMap(options_.mapName);
  if (!map || !app.scenes().Exists(options_.mapName)) {
    err << "partyrun: no map named \"" << options_.mapName << "\" in DATA/Map Data\n";
    return 2;
  }

  auto& client = network.client();
  client.ConnectTo(kRelayAddress);
  if (!runUntil([&] { return client.IsConnectedAndReady(); }, 10.0)) {
    err << "partyrun: the in-process room relay did not answer\n";
    return 1;
  }
  net::RoomOptions room;
  room.maxPlayers = static_cast<uint8_t>(options_.names);
  client.CreateRoom("round", room);
  if (!runUntil([&] { return client.InRoom(); }, 10.0)) {
    err << "partyrun: the round's room could not be created\n";
    return 1;
  }

  // This clears and rebuilds the match list from the room's players, so it has to come before
  // names are added by hand. The loop then tops the list up: with 20 names wanted and one present,
  // it adds Bot01 to Bot19.
  match->UpdateMaxPlayers();
  for (int i = 1; static_cast<int>(match->currentNames.size()) < options_.names; ++i) {
    match->AddBotName(BotName(i));
  }
  match->targetMap = *map;
  app.scenes().LoadScene(options_.mapName);

  bool finished = runUntil(
      [&] {
        // lastRound is empty until the round is settled, so it is tested before nextScene is read.
        // The result is recorded before the load begins, hence the further checks that loading is
        // over and the scene is active.
        return match->lastRound && !app.scenes().loading() &&
               app.scenes().activeSceneName() == match->lastRound->nextScene;
      },
      options_.maxSeconds);
  if (!finished) {
    err << "partyrun: the round on " << options_.mapName << " did not reach its next scene within "
        << options_.maxSeconds << " s of simulated time\n";
    return 1;
  }
  out << match->lastRound->ToJson().dump() << "\n";
  return 0;
}

}  // namespace game
