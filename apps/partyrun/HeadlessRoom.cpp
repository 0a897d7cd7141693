/*
 * Builds a small world on simulated time: a relay and an App that share an in-memory network, with
 * an empty start scene holding the match objects. The constructor wires everything up but sends
 * nothing. Open then connects the client, creates the room and fills the match list, so it has to
 * succeed before a match begins. Time passes only through Step, which moves the network, the relay
 * and the App's clock by the same amount and runs one frame. RunUntil repeats single ticks until a
 * condition holds, and Open does its own waiting with it.
 */
#include "apps/partyrun/HeadlessRoom.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "apps/partyrun/BackendSetup.h"
#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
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
// Given to both the relay and the client, so the two ends name the same version.
constexpr const char* kAppVersion = "round";
constexpr const char* kStartScene = "RoundStart";
constexpr const char* kRoomName = "round";
// The limit in simulated seconds for each of the two waits in Open, connecting and creating the
// room.
constexpr double kRoomSeconds = 10.0;

}  // namespace

std::string HeadlessRoom::CheckOptions(int bots, const std::string& difficulty, bool localPlays) {
  // A playing local player uses up one place, so the limit drops from 20 to 19: 20 bots pass for a
  // watcher and are refused for a player.
  int most = localPlays ? kMaxBots - 1 : kMaxBots;
  if (bots < 1 || bots > most) {
    return "--bots takes 1 to " + std::to_string(most) + " bots, not " + std::to_string(bots);
  }
  // An empty difficulty is accepted, as it means that the character template decides.
  if (!difficulty.empty() && difficulty != "hard" && difficulty != "medium" &&
      difficulty != "easy") {
    return "unknown bot difficulty \"" + difficulty + "\" (hard, medium or easy)";
  }
  return {};
}

std::shared_ptr<const engine::ComponentRegistry> HeadlessRoom::MatchRegistry() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  engine::RegisterUiComponents(*registry);
  engine::RegisterPhysicsComponents(*registry);
  engine::RegisterAnimComponents(*registry);
  engine::RegisterAudioComponents(*registry);
  RegisterMatchComponents(*registry);
  return registry;
}

double HeadlessRoom::Rounded(double seconds) {
  // Scales to milliseconds, rounds and scales back: 1.23456 becomes 1234.56, then 1235, then
  // 1.235.
  return std::round(seconds * 1000.0) / 1000.0;
}

std::string HeadlessRoom::BotName(int index) {
  std::ostringstream name;
  // The width is a minimum that pads with zeros, so 7 gives "Bot07" and 12 gives "Bot12".
  name << "Bot" << std::setw(2) << std::setfill('0') << index;
  return name.str();
}

HeadlessRoom::HeadlessRoom(Options options) : options_(std::move(options)) {
  // Written before the settings are copied into the App's options below; a later change to
  // options_ would not reach the App. An empty difficulty leaves the setting as the caller had it.
  if (!options_.difficulty.empty()) {
    options_.settings.Set(SpawnPlayers::kBotDifficultySetting, options_.difficulty);
  }
  // The network, the relay and the App all take the same seed.
  memory_ = std::make_unique<net::MemoryNetwork>(options_.seed);
  serverTransport_ = memory_->Listen(kRelayAddress);
  serverLog_ = std::make_unique<engine::Log>(engine::Log::Options{"rooms", false, ""});
  net::RoomServerSettings serverSettings;
  serverSettings.appVersion = kAppVersion;
  serverSettings.seed = options_.seed;
  server_ = std::make_unique<net::RoomServer>(*serverTransport_, *serverLog_, serverSettings);
  backend_ = std::make_unique<partyrun::BackendSetup>();

  engine::AppOptions appOptions;
  appOptions.name = "partyrun";
  appOptions.seed = options_.seed;
  // A manual clock stands still between calls to Step, so simulated time does not depend on how
  // fast the machine runs.
  appOptions.clock = std::make_shared<engine::ManualClock>();
  appOptions.dataDir = options_.dataDir;
  appOptions.userDataDir = options_.userDataDir;
  appOptions.settings = options_.settings;
  appOptions.registry = options_.registry ? options_.registry : MatchRegistry();
  appOptions.logToConsole = false;
  appOptions.logFile = options_.logFile;
  app_ = std::make_unique<engine::App>(std::move(appOptions));
  // Makes the App current for the rest of the constructor, where services and objects are added.
  engine::AppScope scope(*app_);

  net::NetworkServiceSettings netSettings;
  netSettings.client.appVersion = kAppVersion;
  netSettings.client.nickname = kLocalNickname;
  // The input first, so the window (when there is one) delivers into it at each frame start.
  if (options_.localPlays) engine::Input::Of(*app_);
  network_ = &app_->AddService(
      std::make_unique<net::NetworkService>(*app_, memory_->CreateClient(), netSettings));
  app_->AddService(std::make_unique<engine::Physics>(*app_));
  // The explicit type argument adds the service as MatchBackend, the interface, and not as its
  // HTTP class.
  app_->AddService<MatchBackend>(std::make_unique<HttpMatchBackend>(*app_));
  if (options_.localPlays) {
    // A person plays: the touch controls and menus take pointers, the characters animate, and
    // the round is heard.
    engine::InstallUi(*app_);
    engine::InstallAnimation(*app_);
    engine::InstallAudio(*app_);
  }

  // The scene has no objects of its own. It is loaded before the three templates are instantiated,
  // so they have an active scene to go into.
  app_->scenes().AddSceneDocument(kStartScene,
                                  nlohmann::json{{"objects", nlohmann::json::array()}});
  app_->scenes().LoadSceneImmediately(kStartScene);
  app_->Instantiate("RunTimeManager");
  app_->Instantiate("LoadingMapScreen");
  app_->Instantiate("PlayTimeController");
  // Can be null when the template could not be made; Open tests for that before using it.
  match_ = RunTimeManager::Instance();
}

HeadlessRoom::~HeadlessRoom() {
  // The App and its clients go before the relay and the backend they talk to.
  if (app_) {
    // The App stays current while it is torn down. The members declared before it are destroyed
    // only after this body ends.
    engine::AppScope scope(*app_);
    app_.reset();
  }
}

bool HeadlessRoom::Open(std::ostream& err) {
  // The constructor cannot return a failure, so a missing match state is reported here, before
  // anything connects.
  if (!match_) {
    err << "partyrun: the match state could not be created (template RunTimeManager)\n";
    return false;
  }
  if (options_.addWindow && !options_.addWindow(*app_)) {
    err << "partyrun: no window for the round\n";
    return false;
  }
  // The rounds' result reports go to the configured backend, or to one started here.
  backend_->AddClient(*app_);
  auto& client = network_->client();
  client.ConnectTo(kRelayAddress);
  if (!RunUntil([&] { return client.IsConnectedAndReady(); }, kRoomSeconds)) {
    err << "partyrun: the in-process room relay did not answer\n";
    return false;
  }
  net::RoomOptions room;
  // One seat more than the bots, for the local player, whether it plays or watches: 20 bots make
  // 21 seats. Counts that CheckOptions accepts fit the byte.
  room.maxPlayers = static_cast<uint8_t>(options_.bots + 1);
  client.CreateRoom(kRoomName, room);
  if (!RunUntil([&] { return client.InRoom(); }, kRoomSeconds)) {
    err << "partyrun: the headless room could not be created\n";
    return false;
  }
  // Watching, the local player leaves every seat to the bots.
  match_->UseMatchList(options_.localPlays ? std::vector<std::string>{kLocalNickname}
                                           : std::vector<std::string>{});
  // Counts from 1 because BotName is 1-based. With three bots and a watching player the names
  // added are Bot01, Bot02 and Bot03.
  for (int i = 1; i <= options_.bots; ++i) match_->AddBotName(BotName(i));
  return true;
}

void HeadlessRoom::Step(int ticks) {
  // Zero or a negative count still runs one tick, so time never stands still or goes back.
  ticks = std::max(1, ticks);
  int64_t micros = ticks * engine::Time::kTickMicros;
  nowMicros_ += micros;
  // The network's time moves first, then the relay is serviced at the new time, and the App's
  // frame comes last, with its clock moved by the same amount.
  memory_->Advance(micros);
  server_->Service(nowMicros_);
  // One frame runs the ticks it owes (the App caps them per frame).
  app_->manualClock()->Advance(micros);
  app_->Frame();
  int64_t before = ticks_;
  ticks_ += ticks;
  // The integer quotients differ only when this step crosses a whole second. If a second had 50
  // ticks, going from 49 to 50 would turn 0 into 1 and count the characters. A long step over
  // several seconds counts once.
  if (before / engine::Time::kTicksPerSecond != ticks_ / engine::Time::kTicksPerSecond) {
    mostCharacters_ = std::max(mostCharacters_, app_->FindObjectsWithTag("Player").size());
  }
}

bool HeadlessRoom::RunUntil(const std::function<bool()>& done, double seconds) {
  // The limit becomes a whole number of ticks, with any fraction dropped.
  auto ticks = static_cast<int64_t>(seconds * engine::Time::kTicksPerSecond);
  for (int64_t i = 0; i < ticks; ++i) {
    // Tested before each tick, so a condition that already holds costs no time. It may run many
    // times, and a caller can do per-tick work in it.
    if (done()) return true;
    Tick();
  }
  // The last tick may have fulfilled the condition, so it is tested once more. With zero seconds
  // this is the only test.
  return done();
}

}  // namespace game
