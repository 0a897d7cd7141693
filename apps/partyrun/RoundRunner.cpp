#include "apps/partyrun/RoundRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "apps/partyrun/BackendSetup.h"
#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/match/MatchBackend.h"
#include "game/match/MatchComponents.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "net/server/RoomServer.h"
#include "net/transport/MemoryNetwork.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {

constexpr const char* kRelayAddress = "rooms";
constexpr const char* kAppVersion = "round";
constexpr const char* kStartScene = "RoundStart";

bool KnownDifficulty(const std::string& name) {
  return name.empty() || name == "hard" || name == "medium" || name == "easy";
}

double Rounded(double seconds) {
  return std::round(seconds * 1000.0) / 1000.0;
}

std::shared_ptr<const engine::ComponentRegistry> MatchRegistry() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  engine::RegisterUiComponents(*registry);
  engine::RegisterPhysicsComponents(*registry);
  engine::RegisterAnimComponents(*registry);
  engine::RegisterAudioComponents(*registry);
  RegisterMatchComponents(*registry);
  return registry;
}

std::string BotName(int index) {
  std::ostringstream name;
  name << "Bot" << std::setw(2) << std::setfill('0') << index;
  return name.str();
}

}  // namespace

int RoundRunner::ListMaps(std::ostream& out, std::ostream& err) {
  engine::AppOptions appOptions;
  appOptions.dataDir = options_.dataDir;
  appOptions.userDataDir = options_.userDataDir;
  appOptions.settings = options_.settings;
  appOptions.registry = options_.registry ? options_.registry : MatchRegistry();
  appOptions.logToConsole = false;
  appOptions.clock = std::make_shared<engine::ManualClock>();
  engine::App app(std::move(appOptions));
  engine::AppScope scope(app);
  app.Instantiate("RunTimeManager");
  auto* match = RunTimeManager::Instance();
  if (!match) {
    err << "partyrun: the match state could not be created (template RunTimeManager)\n";
    return 1;
  }
  for (const auto& map : match->GetAllMapsData()) {
    out << map.mapName << "\t" << GameModeName(map.mapType) << "\n";
  }
  return 0;
}

int RoundRunner::Run(std::ostream& out, std::ostream& err) {
  auto wallStart = std::chrono::steady_clock::now();
  if (options_.bots < 1 || options_.bots > kMaxBots) {
    err << "partyrun: --bots takes 1 to " << kMaxBots << " bots, not " << options_.bots << "\n";
    return 2;
  }
  if (!KnownDifficulty(options_.difficulty)) {
    err << "partyrun: unknown bot difficulty \"" << options_.difficulty
        << "\" (hard, medium or easy)\n";
    return 2;
  }
  auto registry = options_.registry ? options_.registry : MatchRegistry();
  if (!options_.difficulty.empty()) {
    options_.settings.Set(SpawnPlayers::kBotDifficultySetting, options_.difficulty);
  }

  net::MemoryNetwork memory(options_.seed);
  auto serverTransport = memory.Listen(kRelayAddress);
  engine::Log serverLog(engine::Log::Options{"rooms", false, ""});
  net::RoomServerSettings serverSettings;
  serverSettings.appVersion = kAppVersion;
  serverSettings.seed = options_.seed;
  net::RoomServer server(*serverTransport, serverLog, serverSettings);

  // Before the App, so a backend it starts outlives the App's client.
  partyrun::BackendSetup backend;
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
  auto tick = [&] {
    now += engine::Time::kTickMicros;
    memory.Advance(engine::Time::kTickMicros);
    server.Service(now);
    app.Tick();
  };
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
  // Any record, active or not: a developer may play a map that the catalogue leaves out.
  std::optional<MapData> map;
  for (auto& record : app.resources().LoadAll<MapData>(RunTimeManager::kMapDataPath)) {
    if (record.mapName == options_.mapName) map = std::move(record);
  }
  if (!map || !app.scenes().Exists(options_.mapName)) {
    err << "partyrun: no map named \"" << options_.mapName << "\" in DATA/Map Data\n";
    return 2;
  }
  // The round's result report goes to the configured backend, or to one started here.
  backend.AddClient(app);

  auto& client = network.client();
  client.ConnectTo(kRelayAddress);
  if (!runUntil([&] { return client.IsConnectedAndReady(); }, 10.0)) {
    err << "partyrun: the in-process room relay did not answer\n";
    return 1;
  }
  net::RoomOptions room;
  // The local player only watches: the seats are the bots'.
  room.maxPlayers = static_cast<uint8_t>(options_.bots + 1);
  client.CreateRoom("round", room);
  if (!runUntil([&] { return client.InRoom(); }, 10.0)) {
    err << "partyrun: the round's room could not be created\n";
    return 1;
  }

  match->UseMatchList({});
  for (int i = 1; i <= options_.bots; ++i) match->AddBotName(BotName(i));
  match->targetMap = *map;
  double simStart = app.time().time();
  app.scenes().LoadScene(options_.mapName);

  // A round whose characters never all appeared still ends (by its timer), but what it decided
  // says nothing about the map: that is a failed run, not a result.
  size_t mostCharacters = 0;
  int64_t ticks = 0;
  bool finished = runUntil(
      [&] {
        if (ticks++ % engine::Time::kTicksPerSecond == 0) {
          mostCharacters = std::max(mostCharacters, app.FindObjectsWithTag("Player").size());
        }
        return match->lastRound && !app.scenes().loading() &&
               app.scenes().activeSceneName() == match->lastRound->nextScene;
      },
      options_.maxSeconds);
  if (!finished) {
    err << "partyrun: the round on " << options_.mapName << " did not reach its next scene within "
        << options_.maxSeconds << " s of simulated time\n";
    return 1;
  }
  if (mostCharacters < static_cast<size_t>(options_.bots)) {
    err << "partyrun: only " << mostCharacters << " of " << options_.bots
        << " characters appeared on " << options_.mapName << "; the round's result is void\n";
    return 1;
  }
  auto line = match->lastRound->ToJson();
  line["sim_seconds"] = Rounded(app.time().time() - simStart);
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
  line["wall_seconds"] = Rounded(wall.count());
  out << line.dump() << "\n";
  return 0;
}

}  // namespace game
