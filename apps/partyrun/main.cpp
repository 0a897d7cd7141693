// The game client. It opens a window on the sign-in flow, or with --headless runs the first scene's
// loop without one; with --frames or --seconds it runs that much simulated time as fast as it can
// and exits (with --screenshot, drawn in the window, whose last picture it saves). --round plays
// one round of a map against bots: in a window with the local player running, or watched headless.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "apps/partyrun/AutoPlayer.h"
#include "apps/partyrun/GameSetup.h"
#include "apps/partyrun/MatchRunner.h"
#include "apps/partyrun/RoundRunner.h"
#include "apps/partyrun/ScreenClient.h"
#include "engine/audio/Audio.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/platform/UserDataFolder.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/Screen.h"
#include "game/account/AuthUserManager.h"
#include "game/account/IntroManager.h"
#include "game/account/backend/BackendConfig.h"
#include "game/match/RunTimeManager.h"
#include "partyrun/Version.h"

namespace {

// The first line of the file, without a trailing carriage return.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
  if (path.empty()) {
    error = "--account and --user need --password-file";
    return false;
  }
  std::ifstream in(path);
  if (!in || !std::getline(in, password)) {
    error = "cannot read a password from " + path;
    return false;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = "the first line of " + path + " is empty";
    return false;
  }
  return true;
}

// The first scene: a window moves on from it to sign-in; a headless run stays there.
constexpr const char* kFirstScene = "Intro";

struct Options {
  bool headless = false;
  bool handheld = false;  // play as a phone does: touch controls, the mouse as the finger
  std::optional<long> frames;
  std::optional<double> seconds;
  std::string dataDir;
  std::string configFile;
  std::string userDataDir;
  uint64_t seed = 0;
  std::string backend;
  std::string rooms;
  std::string round;   // headless: play one round on this map and print its result
  bool match = false;  // headless: play a whole match of bots and print its rounds and winner
  int bots = game::RoundRunner::kMaxBots;  // with --round or --match
  std::string difficulty = "hard";         // with --round or --match
  bool autoplay = false;  // with --match: the local player runs too; else the game plays itself
  std::string user;       // with --autoplay: the account it plays as
  std::string email;      // with --autoplay: registering, when the account does not exist
  std::string room;       // with --autoplay: "create", a room's code, or empty for a random match
  int waitPlayers = 1;    // with --autoplay --room create: START once this many are in
  double stageSeconds = partyrun::AutoPlayer::Options{}.stageSeconds;
  std::string account;  // with --match: sign in first
  std::string passwordFile;
  bool registerAccount = false;
  bool listMaps = false;
  std::string scene;       // empty: the first scene
  std::string screenshot;  // PNG written after the last of --frames
  bool client = false;     // headless: driven through its screens by commands on stdin
};

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

// The content folder: the one asked for, the data/ beside the binary, or the source tree's.
std::filesystem::path FindDataDir(const std::string& asked) {
  if (!asked.empty()) return asked;
  auto beside = ExecutableDir() / "data";
  if (std::filesystem::is_directory(beside / "scenes")) return beside;
  return PARTYRUN_SOURCE_DATA;
}

// The user's data folder, as the XDG base directory rules place it.
std::filesystem::path UserDataDir(const std::string& asked) {
  if (!asked.empty()) return asked;
  return engine::UserDataFolder("partyrun");
}

engine::Settings LoadSettings(const std::filesystem::path& dataDir, const std::string& configFile) {
  engine::Settings settings;
  auto defaults = dataDir / "config" / "default-settings.json";
  if (std::filesystem::exists(defaults)) settings.MergeFile(defaults);
  if (!configFile.empty()) settings.MergeFile(configFile);
  return settings;
}

// SIGINT and SIGTERM are taken synchronously from the frame loop, so no handler state is needed.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

bool StopSignalPending(const sigset_t& set) {
  timespec zero{0, 0};
  return sigtimedwait(&set, nullptr, &zero) > 0;
}

// A round in a window: the local player runs with the bots, by keyboard and mouse (or by touch
// with --handheld), simulated time following the clock, until the round has chosen
// its next scene or the window closes. What the round decided is printed as with --headless.
int PlayRound(game::RoundRunner::Options round) {
  round.localPlays = true;
  engine::GlRenderer* renderer = nullptr;
  round.addWindow = [&renderer](engine::App& app) {
    std::string error;
    engine::WindowOptions windowOptions;
    // Frames are paced here, one tick each; a swap that waits for the display would slow them.
    windowOptions.vSync = false;
    auto created = engine::Window::Create(app, windowOptions, &error);
    if (!created) {
      std::cerr << "partyrun: cannot open the window (" << error
                << "); --headless plays the round without one\n";
      return false;
    }
    auto& window = app.AddService(std::move(created));
    auto made = engine::GlRenderer::Create(app, window, &error);
    if (!made) {
      std::cerr << "partyrun: cannot draw in the window: " << error << "\n";
      return false;
    }
    renderer = &app.AddService(std::move(made));
    engine::Audio::Of(app).SetBackend(engine::OpenAlAudioBackend::Create(app.log()));
    return true;
  };
  game::RoundRunner runner(std::move(round));
  if (int failed = runner.Begin(std::cerr)) return failed;
  sigset_t stopSignals = BlockStopSignals();
  // Simulated time follows the clock: a frame that took longer than a tick runs the ticks it
  // owes (at most kMaxTicksPerFrame, so a stall is not caught up all at once).
  constexpr int64_t kMaxTicksPerFrame = 4;
  auto last = std::chrono::steady_clock::now();
  int64_t owedMicros = engine::Time::kTickMicros;
  while (!runner.Done() && !runner.app().quitRequested() && !StopSignalPending(stopSignals)) {
    int64_t ticks =
        std::clamp<int64_t>(owedMicros / engine::Time::kTickMicros, 1, kMaxTicksPerFrame);
    runner.Step(static_cast<int>(ticks));
    owedMicros = std::max<int64_t>(0, owedMicros - ticks * engine::Time::kTickMicros);
    auto next = last + std::chrono::microseconds(engine::Time::kTickMicros);
    std::this_thread::sleep_until(next);
    auto now = std::chrono::steady_clock::now();
    owedMicros += std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
    owedMicros = std::min<int64_t>(owedMicros, kMaxTicksPerFrame * engine::Time::kTickMicros);
    last = now;
  }
  auto* match = game::RunTimeManager::Instance();
  if (!runner.Done() || !match || !match->lastRound) return 0;  // closed by the player
  std::cout << match->lastRound->ToJson().dump() << "\n";
  return 0;
}

// Lines that arrived on standard input since the last call, without waiting; `ended` once the
// input is closed.
std::vector<std::string> ReadyLines(std::string& buffer, bool& ended) {
  std::vector<std::string> lines;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (!ended && poll(&in, 1, 0) > 0) {
    char chunk[4096];
    ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      ended = true;
      break;
    }
    buffer.append(chunk, static_cast<size_t>(got));
  }
  for (size_t end; (end = buffer.find('\n')) != std::string::npos;) {
    lines.push_back(buffer.substr(0, end));
    buffer.erase(0, end + 1);
  }
  if (ended && !buffer.empty()) lines.push_back(std::exchange(buffer, {}));
  return lines;
}

// The game playing itself through its screens, simulated time following the clock (the screens'
// driver steps frames of its own while it types), until it is done, fails or a stop signal comes.
int AutoPlay(engine::App& app, partyrun::AutoPlayer::Options options) {
  // What the player reads of the match between frames is found through the App's instances.
  engine::AppScope scope(app);
  partyrun::AutoPlayer player(app, std::move(options), std::cout, std::cerr);
  sigset_t stopSignals = BlockStopSignals();
  // Ticks owed to the clock are caught up, at most this many at once.
  constexpr int64_t kMaxTicksPerFrame = 4;
  auto start = std::chrono::steady_clock::now();
  while (!player.Done()) {
    if (StopSignalPending(stopSignals)) player.Fail("stopped by a signal");
    if (app.quitRequested()) player.Fail("the game quit before its match was played");
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    int64_t owed = elapsed / engine::Time::kTickMicros - app.time().frameCount();
    if (owed > kMaxTicksPerFrame) {
      // Behind by more than a frame's catch-up: what cannot be caught up is let go.
      start += std::chrono::microseconds((owed - kMaxTicksPerFrame) * engine::Time::kTickMicros);
      owed = kMaxTicksPerFrame;
    }
    if (owed > 0) {
      app.Tick(static_cast<int>(std::min(owed, kMaxTicksPerFrame)));
      player.Step();
    }
    if (owed <= 1)
      std::this_thread::sleep_for(std::chrono::microseconds(engine::Time::kTickMicros));
  }
  app.Quit();
  return player.ExitCode();
}

// The game driven by commands on standard input, one tick of simulated time per tick of the
// clock, its screens reported on standard output; until "quit", the end of the input or a stop
// signal. In a window, "screenshot FILE" saves the next drawn frame.
int DriveScreens(engine::App& app, engine::GlRenderer* renderer) {
  partyrun::ScreenClient client(app, std::cout);
  if (renderer) {
    client.takePicture = [renderer](const std::string& path) { renderer->CaptureNextFrame(path); };
  }
  sigset_t stopSignals = BlockStopSignals();
  std::string buffer;
  bool ended = false;
  bool going = true;
  auto next = std::chrono::steady_clock::now();
  while (going && !app.quitRequested() && !StopSignalPending(stopSignals)) {
    for (const std::string& line : ReadyLines(buffer, ended)) {
      going = going && client.Run(line);
    }
    going = going && !ended;
    client.Pump();
    app.Tick();
    client.ReportChanges();
    next += std::chrono::microseconds(engine::Time::kTickMicros);
    next = std::max(next, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(next);
  }
  app.Quit();
  client.Report({{"event", "done"}});
  return 0;
}

int Run(const Options& options) {
  auto dataDir = FindDataDir(options.dataDir);
  auto userDir = UserDataDir(options.userDataDir);
  std::filesystem::create_directories(userDir);

  engine::AppOptions appOptions;
  appOptions.name = "partyrun";
  appOptions.dataDir = dataDir;
  appOptions.userDataDir = userDir;
  appOptions.logFile = (userDir / "partyrun.log").string();
  appOptions.seed =
      options.seed
          ? options.seed
          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    appOptions.settings = LoadSettings(dataDir, options.configFile);
  } catch (const std::exception& e) {
    std::cerr << "partyrun: " << e.what() << "\n";
    return 2;
  }
  if (!options.backend.empty()) {
    appOptions.settings.Set(game::BackendConfig::kBaseUrlKey, options.backend);
  }
  if (options.handheld) appOptions.settings.Set(engine::Input::kDeviceKindSetting, "handheld");
  appOptions.settings.Set(game::AuthUserManager::kVersionSetting, partyrun::kVersion);
  bool selfPlaying = options.autoplay && !options.match;
  // Headless, nobody is there to sign in: the first scene is where the run stays.
  if (options.headless && !options.client && !selfPlaying) {
    appOptions.settings.Set(game::IntroManager::kNextSceneSetting, "");
  }
  // What both runners' in-process rooms are made of.
  auto headlessRoom = [&](game::HeadlessRoom::Options& room) {
    room.seed = appOptions.seed;
    room.dataDir = dataDir;
    room.userDataDir = userDir;
    room.settings = appOptions.settings;
    room.logFile = appOptions.logFile;
    room.registry = partyrun::GameSetup::MakeRegistry();
    room.bots = options.bots;
    room.difficulty = options.difficulty;
  };
  if (options.match) {
    game::MatchRunner::Options match;
    headlessRoom(match);
    match.autoplay = options.autoplay;
    match.account = options.account;
    if (!options.account.empty()) {
      std::string error;
      if (!ReadPasswordFile(options.passwordFile, match.password, error)) {
        std::cerr << "partyrun: " << error << "\n";
        return 2;
      }
    }
    match.registerAccount = options.registerAccount;
    return game::MatchRunner(std::move(match)).Run(std::cout, std::cerr);
  }
  if (!options.round.empty() || options.listMaps) {
    game::RoundRunner::Options round;
    headlessRoom(round);
    round.mapName = options.round;
    if (options.listMaps) return game::RoundRunner(std::move(round)).ListMaps(std::cout, std::cerr);
    if (!options.headless) return PlayRound(std::move(round));
    game::RoundRunner runner(std::move(round));
    return runner.Run(std::cout, std::cerr);
  }
  partyrun::AutoPlayer::Options autoplay;
  if (selfPlaying) {
    std::string error;
    if (!ReadPasswordFile(options.passwordFile, autoplay.password, error)) {
      std::cerr << "partyrun: " << error << "\n";
      return 2;
    }
    autoplay.user = options.user;
    autoplay.email = options.email;
    autoplay.room = options.room;
    autoplay.waitPlayers = options.waitPlayers;
    autoplay.stageSeconds = options.stageSeconds;
  }
  bool simulated = options.frames || options.seconds || options.client || selfPlaying;
  std::shared_ptr<engine::ManualClock> manual;
  if (simulated) {
    manual = std::make_shared<engine::ManualClock>();
    appOptions.clock = manual;
  }
  appOptions.registry = partyrun::GameSetup::MakeRegistry();

  // Before the App, so the servers it may start outlive the App's clients.
  partyrun::GameSetup setup;
  engine::App app(std::move(appOptions));
  app.log().Info(std::string("partyrun ") + partyrun::kVersion + ", content from " +
                 dataDir.string());
  if (!setup.AddServices(app, {options.rooms})) return 1;
  // The window comes after the input, which reads its events at each frame start, and the
  // renderer last, so it draws what the frame left.
  std::unique_ptr<engine::Window> window;
  engine::GlRenderer* renderer = nullptr;
  if (!options.headless) {
    std::string error;
    auto& screen = engine::Screen::Of(app);
    engine::WindowOptions windowOptions;
    windowOptions.width = screen.width();
    windowOptions.height = screen.height();
    windowOptions.fullScreen = app.settings().Get<bool>("screen.fullScreen", false);
    windowOptions.vSync = screen.vSyncCount > 0;
    auto created = engine::Window::Create(app, windowOptions, &error);
    if (!created) {
      app.log().Error("cannot open the window (" + error + "); --headless runs without one");
      return 1;
    }
    auto& added = app.AddService(std::move(created));
    auto made = engine::GlRenderer::Create(app, added, &error);
    if (!made) {
      app.log().Error("cannot draw in the window: " + error);
      return 1;
    }
    renderer = &app.AddService(std::move(made));
    engine::Audio::Of(app).SetBackend(engine::OpenAlAudioBackend::Create(app.log()));
  }
  std::string scene = options.scene.empty() ? kFirstScene : options.scene;
  if (!app.scenes().LoadSceneImmediately(scene)) return 1;

  if (options.client) return DriveScreens(app, renderer);
  if (selfPlaying) return AutoPlay(app, std::move(autoplay));
  sigset_t stopSignals = BlockStopSignals();
  if (simulated) {
    long frames = options.frames
                      ? *options.frames
                      : static_cast<long>(*options.seconds * engine::Time::kTicksPerSecond + 0.5);
    for (long i = 0; i < frames && !app.quitRequested(); ++i) {
      if (renderer && i == frames - 1) renderer->CaptureNextFrame(options.screenshot);
      app.Tick();
      if (StopSignalPending(stopSignals)) break;
    }
    app.log().Info("stopped after " + std::to_string(app.time().frameCount()) + " frames, " +
                   std::to_string(app.time().time()) + " s of simulated time");
    if (renderer && !renderer->lastCaptureOk()) {
      app.log().Error("no screenshot was written to " + options.screenshot);
      return 1;
    }
    return 0;
  }
  auto next = std::chrono::steady_clock::now();
  while (!app.quitRequested() && !StopSignalPending(stopSignals)) {
    app.Frame();
    int rate = engine::Screen::Of(app).targetFrameRate;
    auto period = rate > 0 ? std::chrono::microseconds(1000000 / rate)
                           : std::chrono::microseconds(engine::Time::kTickMicros);
    // After a stall, pace from now instead of rushing to catch up.
    next = std::max(next + period, std::chrono::steady_clock::now() - period);
    std::this_thread::sleep_until(next);
  }
  // A stop signal ends the game as closing the window does.
  app.Quit();
  app.log().Info("closing");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Partyrun: the game client"};
  Options options;
  cli.set_version_flag("--version", std::string("partyrun ") + partyrun::kVersion);
  cli.add_flag("--headless", options.headless, "Run without a window");
  cli.add_flag("--handheld", options.handheld,
               "Play as on a phone: on-screen stick and jump button (the mouse is the finger)");
  auto* frames =
      cli.add_option("--frames",
                     "Run N frames of simulated time (headless or with --screenshot), then exit")
          ->check(CLI::PositiveNumber);
  auto* seconds =
      cli.add_option("--seconds", "Headless: run S seconds of simulated time, then exit")
          ->check(CLI::PositiveNumber);
  frames->excludes(seconds);
  cli.add_option("--data", options.dataDir, "Content folder (default: data/ beside the program)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--config", options.configFile, "Settings file (JSON)")->check(CLI::ExistingFile);
  cli.add_option("--user-data", options.userDataDir,
                 "The device's data folder (default: $XDG_DATA_HOME/partyrun)");
  cli.add_option("--round", options.round,
                 "Play one round on MAP against bots (in a window, or watched with --headless), "
                 "print its result as JSON, exit");
  cli.add_flag(
      "--match", options.match,
      "Headless: play a whole match of bots, print each round and the winner as JSON, exit");
  auto* bots = cli.add_option("--bots", options.bots,
                              "With --round or --match: how many bots run (1 to 20, 19 beside a "
                              "player in a window; default all the seats)")
                   ->check(CLI::Range(1, game::RoundRunner::kMaxBots));
  cli.add_option(
         "--difficulty", options.difficulty,
         "With --round or --match: the bots' difficulty: hard, medium or easy (default hard)")
      ->check(CLI::IsMember({"hard", "medium", "easy"}));
  cli.add_flag("--autoplay", options.autoplay,
               "Play itself through the game's screens: sign in as --user (registering when the "
               "account does not exist), play a random match or the --room's, through every "
               "round to the results and back to the lobby, printing a JSON line per scene and "
               "the match's outcome last, then exit; with --match: the local player runs too, "
               "driven by the bots' driver");
  cli.add_option("--user", options.user, "With --autoplay: the account's user name");
  cli.add_option("--email", options.email,
                 "With --autoplay: the e-mail address to register with (default USER@example.com)");
  cli.add_option("--room", options.room,
                 "With --autoplay: \"create\" a private room (its code is printed) and start it, "
                 "or join the room with this code (default: search a random match)");
  cli.add_option("--wait-players", options.waitPlayers,
                 "With --autoplay --room create: press START once this many players are in "
                 "(default 1)")
      ->check(CLI::Range(1, game::RoundRunner::kMaxBots));
  cli.add_option("--stage-seconds", options.stageSeconds,
                 "With --autoplay: fail when one screen (or a wait on it) lasts longer (default "
                 "240)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--account", options.account,
                 "With --match: sign in with this user name first, go through the results and "
                 "print the reward and the balances before and after");
  // A password on the command line would show in every process listing.
  cli.add_option("--password-file", options.passwordFile,
                 "With --account: a file whose first line is its password");
  cli.add_flag("--register", options.registerAccount,
               "With --account: register the account first when the name is free");
  cli.add_flag("--list-maps", options.listMaps,
               "Print each active map of the catalogue (name, a tab, its kind), exit");
  cli.add_option("--backend", options.backend,
                 "Base address of the backend (default: an embedded one on loopback)");
  cli.add_option("--rooms", options.rooms,
                 "host:port of the room service (default: an embedded one on loopback)");
  cli.add_option("--seed", options.seed, "Seed of the random generator (default: from the clock)");
  cli.add_option(
      "--scene", options.scene,
      "Scene to start in (default: the game's first scene, which a window leaves for sign-in)");
  cli.add_flag("--client", options.client,
               "Play through the game's screens by commands read from standard input "
               "(create, join CODE, bots on|off, leave, logout, click PATH, ...), reporting what "
               "they show as JSON lines");
  cli.add_option("--screenshot", options.screenshot,
                 "Window: after --frames N frames, write the window's picture to FILE (PNG), exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << cli.version() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "partyrun: " << e.what() << "\nRun with --help for the options.\n";
    return 2;
  }
  if (frames->count()) options.frames = frames->as<long>();
  if (seconds->count()) options.seconds = seconds->as<double>();
  // In a window the local player takes one of the twenty seats.
  if (!options.round.empty() && !options.headless && !bots->count()) {
    options.bots = game::RoundRunner::kMaxBots - 1;
  }
  if (options.match && !options.round.empty()) {
    std::cerr << "partyrun: --match plays a whole match and --round one round: give one of them\n";
    return 2;
  }
  if (options.match && !options.headless) {
    std::cerr << "partyrun: --match needs --headless\n";
    return 2;
  }
  bool selfPlaying = options.autoplay && !options.match;
  if (selfPlaying && (options.user.empty() || options.passwordFile.empty())) {
    std::cerr << "partyrun: --autoplay needs --user and --password-file (or --match)\n";
    return 2;
  }
  if (selfPlaying && (options.client || !options.round.empty() || frames->count() ||
                      seconds->count() || !options.screenshot.empty())) {
    std::cerr << "partyrun: --autoplay goes without --client, --round, --frames, --seconds and "
                 "--screenshot\n";
    return 2;
  }
  if (!selfPlaying && (!options.user.empty() || !options.room.empty())) {
    std::cerr << "partyrun: --user and --room go with --autoplay (without --match)\n";
    return 2;
  }
  if (options.client && (options.match || !options.round.empty() || frames->count() ||
                         seconds->count() || !options.screenshot.empty())) {
    std::cerr << "partyrun: --client goes without --match, --round, --frames, --seconds and "
                 "--screenshot\n";
    return 2;
  }
  if (!options.screenshot.empty() && (options.headless || !options.frames)) {
    std::cerr << "partyrun: --screenshot needs a window and --frames\n";
    return 2;
  }
  if ((options.frames || options.seconds) && !options.headless && options.screenshot.empty()) {
    std::cerr << "partyrun: --frames and --seconds need --headless (or --screenshot)\n";
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "partyrun: " << e.what() << "\n";
    return 1;
  }
}
