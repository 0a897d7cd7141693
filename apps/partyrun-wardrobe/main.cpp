// Pictures a course's start as a match fills it: a room of one player and bots, the match list
// made by the match state (the bots' names drawn from the bot name list), every participant's
// look recorded in the room for its nickname and put on by the course's own spawner, which
// places them on its spawn points. Drawn in a window (a virtual display will do) and saved.
//   partyrun-wardrobe --scene COURSE --looks LOOKS.json --screenshot OUT.png [--frames N]
// LOOKS.json is an array of {"skin", "accessory", "effect"} item names (accessory "" for none):
// the first is the player's, the others the bots' in match-list order; there is one seat per
// look.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/items/ItemCatalogue.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "net/server/RoomServer.h"
#include "net/transport/MemoryNetwork.h"
#include "net/view/NetworkService.h"

namespace {

// The relay listens under this name and the client connects to it; both sides must use the same
// one to meet on the in-memory network.
constexpr const char* kRelayAddress = "rooms";
// Given to the relay and the client alike, so the two agree on the application version.
constexpr const char* kAppVersion = "wardrobe";
constexpr const char* kStartScene = "WardrobeStart";

struct Options {
  std::string scene;
  std::string looks;
  std::string screenshot;
  std::string dataDir;
  std::string userDataDir;
  std::string nickname = "You";
  long frames = 90;
  uint64_t seed = 1;
};

struct Look {
  std::string skin;
  std::string accessory;
  std::string effect;
};

// A missing skin or effect throws through at(), while a missing accessory reads as "". The limit
// of 20 also keeps the count within the uint8_t that the room's maxPlayers takes. Errors travel as
// exceptions to main, which prints them.
std::vector<Look> ReadLooks(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Look> looks;
  for (const auto& entry : nlohmann::json::parse(in)) {
    looks.push_back({entry.at("skin").get<std::string>(), entry.value("accessory", std::string()),
                     entry.at("effect").get<std::string>()});
  }
  if (looks.empty() || looks.size() > 20) throw std::runtime_error(path + ": 1 to 20 looks");
  return looks;
}

// Relay, network and game all live in this one process and advance together by ticks. Locals are
// destroyed in reverse order, so the app and its network client go before the relay and the memory
// network they talk to.
int Run(const Options& options) {
  std::vector<Look> looks = ReadLooks(options.looks);
  net::MemoryNetwork memory(options.seed);
  auto serverTransport = memory.Listen(kRelayAddress);
  engine::Log serverLog(engine::Log::Options{"rooms", false, ""});
  net::RoomServerSettings serverSettings;
  serverSettings.appVersion = kAppVersion;
  // One seed feeds the memory network, the relay and the app, so --seed governs the random draws
  // of all three.
  serverSettings.seed = options.seed;
  net::RoomServer server(*serverTransport, serverLog, serverSettings);

  std::filesystem::create_directories(options.userDataDir);
  engine::AppOptions appOptions;
  appOptions.name = "partyrun";
  appOptions.seed = options.seed;
  // The app gets a manual clock, and the waits below are counted in ticks and not in wall time.
  appOptions.clock = std::make_shared<engine::ManualClock>();
  appOptions.dataDir = options.dataDir;
  appOptions.userDataDir = options.userDataDir;
  appOptions.registry = game::MakeGameRegistry();
  auto defaults = std::filesystem::path(options.dataDir) / "config" / "default-settings.json";
  // The settings file is optional here: without it the app runs on its built-in values.
  if (std::filesystem::exists(defaults)) appOptions.settings.MergeFile(defaults);
  engine::App app(std::move(appOptions));
  engine::AppScope scope(app);

  engine::Input::Of(app);
  app.AddService(std::make_unique<engine::Physics>(app));
  net::NetworkServiceSettings netSettings;
  netSettings.client.appVersion = kAppVersion;
  netSettings.client.nickname = options.nickname;
  // The client is made from the same memory network that the relay listens on, so no real socket
  // is involved.
  auto& network = app.AddService(
      std::make_unique<net::NetworkService>(app, memory.CreateClient(), netSettings));
  engine::InstallUi(app);
  engine::InstallAnimation(app);
  engine::InstallAudio(app);
  std::string error;
  auto window = engine::Window::Create(app, engine::WindowOptions{}, &error);
  if (!window) {
    std::cerr << "partyrun-wardrobe: no window: " << error << "\n";
    return 1;
  }
  // The window is moved into the app, which owns it from here on; the returned reference is what
  // the renderer is created from.
  auto& added = app.AddService(std::move(window));
  auto renderer = engine::GlRenderer::Create(app, added, &error);
  if (!renderer) {
    std::cerr << "partyrun-wardrobe: cannot draw: " << error << "\n";
    return 1;
  }
  auto& gl = app.AddService(std::move(renderer));

  int64_t now = 0;
  // One step of the whole setup: the network, the relay and the app are moved on in that order by
  // the same tick, so what the network delivers can be handled by the relay before the game runs
  // its frame.
  auto tick = [&] {
    now += engine::Time::kTickMicros;
    memory.Advance(engine::Time::kTickMicros);
    server.Service(now);
    app.Tick();
  };
  // The condition is tested before each tick and once more after the last, so one that already
  // holds costs no tick and one met on the final tick still counts. With a limit of 500 it gives
  // up after 500 ticks.
  auto runUntil = [&](const std::function<bool()>& done, int ticks) {
    for (int i = 0; i < ticks && !done(); ++i) tick();
    return done();
  };

  // An empty scene gives the match state and the loading screen somewhere to be created before any
  // course is loaded.
  app.scenes().AddSceneDocument(kStartScene, nlohmann::json{{"objects", nlohmann::json::array()}});
  app.scenes().LoadSceneImmediately(kStartScene);
  app.Instantiate("RunTimeManager");
  app.Instantiate("LoadingMapScreen");
  auto* match = game::RunTimeManager::Instance();
  // Checked before connecting, so a mistyped scene name fails at once and not after the long wait
  // for a spawner.
  if (!match || !app.scenes().Exists(options.scene)) {
    std::cerr << "partyrun-wardrobe: no match state or no scene " << options.scene << "\n";
    return 1;
  }
  auto& client = network.client();
  client.ConnectTo(kRelayAddress);
  // CreateRoom is sent only once the client reports ready, and the match list is asked for only
  // once it is in the room; each wait guards the call after it.
  if (!runUntil([&] { return client.IsConnectedAndReady(); }, 500)) return 1;
  net::RoomOptions room;
  // One seat per look: five looks make a room for the player and four bots.
  room.maxPlayers = static_cast<uint8_t>(looks.size());
  client.CreateRoom("wardrobe", room);
  if (!runUntil([&] { return client.InRoom(); }, 500)) return 1;

  // The match list as a match start makes it: the player, then a bot name per empty seat.
  match->includeBots = true;
  match->UpdateMaxPlayers();
  // The list must be exactly as long as the looks, because the loop below pairs names and looks by
  // index.
  if (!runUntil([&] { return match->currentNames().size() == looks.size(); }, 500)) {
    std::cerr << "partyrun-wardrobe: the bot name list did not fill the room\n";
    return 1;
  }
  // The player wears its items; the bots' looks are the room's records of them, as after a first
  // round of the match.
  const game::ItemCatalogue& catalogue = game::ItemCatalogue::Of(app);
  // The first look goes straight into the match state, as catalogue items and not as names.
  match->skinData = catalogue.FindSkin(looks[0].skin);
  match->accessoryData = catalogue.FindAccessory(looks[0].accessory);
  match->effectData = catalogue.FindEffect(looks[0].effect);
  net::ValueMap records;
  // Starts at 1 because entry 0 is the player. The look at index 3 is recorded under the three key
  // prefixes, each followed by the name at index 3.
  for (size_t i = 1; i < looks.size(); ++i) {
    const std::string& name = match->currentNames()[i];
    records[game::SpawnPlayers::kSkinKey + name] = net::Value(looks[i].skin);
    records[game::SpawnPlayers::kAccessoryKey + name] = net::Value(looks[i].accessory);
    records[game::SpawnPlayers::kEffectKey + name] = net::Value(looks[i].effect);
  }
  client.SetRoomProperties(records);
  // The condition is never true, so this runs exactly 10 ticks. They give the records time to pass
  // through the relay before the course loads and its spawner needs them.
  runUntil([] { return false; }, 10);

  // This load is carried out over the following ticks, hence the wait of up to 1000 of them below.
  app.scenes().LoadScene(options.scene);
  auto* placed = static_cast<game::SpawnPlayers*>(nullptr);
  bool started = runUntil(
      [&] {
        // Looked up afresh on each check, since the spawner does not exist until the course is in.
        // Its start flag is taken as the sign that the characters have been placed.
        placed = app.FindObjectOfType<game::SpawnPlayers>();
        return placed && placed->start;
      },
      1000);
  if (!started) {
    std::cerr << "partyrun-wardrobe: the spawner of " << options.scene << " placed nobody\n";
    return 1;
  }
  for (long i = 0; i < options.frames; ++i) {
    // The capture is requested just before the last tick, which draws the frame that is saved.
    // With the default of 90 that is i = 89, after 89 frames in which the scene can settle.
    // --frames must be positive, so the request is made in every run that gets here.
    if (i == options.frames - 1) gl.CaptureNextFrame(options.screenshot);
    tick();
  }
  size_t characters = app.FindObjectsWithTag("Player").size();
  // The names are printed before the checks, so the list can be compared with the looks even when
  // the count turns out wrong.
  for (const auto& name : match->currentNames()) std::cout << name << "\n";
  // A character too many or too few fails the run although the picture may already have been
  // written; the exit code tells whether it can be used.
  if (characters != looks.size()) {
    std::cerr << "partyrun-wardrobe: " << characters << " characters for " << looks.size()
              << " looks\n";
    return 1;
  }
  // Asked after the last tick, because the capture happens while that frame is drawn.
  if (!gl.lastCaptureOk()) {
    std::cerr << "partyrun-wardrobe: no picture was written to " << options.screenshot << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Pictures a course's start as the game's spawner fills it"};
  Options options;
  cli.add_option("--scene", options.scene, "The course scene")->required();
  cli.add_option("--looks", options.looks, "JSON array of looks, the player's first")
      ->required()
      ->check(CLI::ExistingFile);
  cli.add_option("--screenshot", options.screenshot, "PNG to write")->required();
  cli.add_option("--data", options.dataDir, "Content folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  cli.add_option("--user-data", options.userDataDir, "The device's data folder")->required();
  cli.add_option("--nickname", options.nickname, "The player's nickname (default You)");
  cli.add_option("--frames", options.frames, "Frames drawn after the spawn (default 90)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--seed", options.seed, "Seed of the random generators (default 1)");
  CLI11_PARSE(cli, argc, argv);
  // Unreadable looks, bad JSON and other exceptions from Run end here as one line on stderr and
  // exit code 1, the same code as the failures Run reports itself.
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "partyrun-wardrobe: " << e.what() << "\n";
    return 1;
  }
}
