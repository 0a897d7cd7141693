// The game client. Without a window it runs the first scene's loop headless; with --frames or
// --seconds it runs that much simulated time as fast as it can and exits.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "apps/partyrun/GameSetup.h"
#include "game/match/RoundRunner.h"
#include "partyrun/Version.h"

namespace {

constexpr const char* kFirstScene = "Intro";

struct Options {
  bool headless = false;
  std::optional<long> frames;
  std::optional<double> seconds;
  std::string dataDir;
  std::string configFile;
  std::string userDataDir;
  uint64_t seed = 0;
  std::string backend;
  std::string rooms;
  std::string round;  // headless: play one round on this map and print its result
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
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "partyrun";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "partyrun";
  }
  return std::filesystem::temp_directory_path() / "partyrun";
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

int Run(const Options& options) {
  auto dataDir = FindDataDir(options.dataDir);
  auto userDir = UserDataDir(options.userDataDir);
  std::filesystem::create_directories(userDir);

  engine::AppOptions appOptions;
  appOptions.name = "partyrun";
  appOptions.dataDir = dataDir;
  appOptions.userDataDir = userDir;
  appOptions.logFile = (userDir / "partyrun.log").string();
  appOptions.seed = options.seed ? options.seed
                                 : static_cast<uint64_t>(
                                       std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    appOptions.settings = LoadSettings(dataDir, options.configFile);
  } catch (const std::exception& e) {
    std::cerr << "partyrun: " << e.what() << "\n";
    return 2;
  }
  if (!options.round.empty()) {
    return game::RoundRunner({options.round, appOptions.seed, dataDir, userDir,
                              appOptions.settings, appOptions.logFile})
        .Run(std::cout, std::cerr);
  }
  bool simulated = options.frames || options.seconds;
  std::shared_ptr<engine::ManualClock> manual;
  if (simulated) {
    manual = std::make_shared<engine::ManualClock>();
    appOptions.clock = manual;
  }
  appOptions.registry = partyrun::GameSetup::MakeRegistry();
  if (!options.backend.empty()) appOptions.settings.Set("backend.baseUrl", options.backend);

  engine::App app(std::move(appOptions));
  app.log().Info(std::string("partyrun ") + partyrun::kVersion + ", content from " +
                 dataDir.string());
  if (!options.headless) {
    app.log().Warning("this build has no desktop window yet; running headless");
  }
  partyrun::GameSetup setup;
  if (!setup.AddServices(app, {options.rooms})) return 1;
  if (!app.scenes().LoadSceneImmediately(kFirstScene)) return 1;

  sigset_t stopSignals = BlockStopSignals();
  if (simulated) {
    long frames = options.frames ? *options.frames
                                 : static_cast<long>(*options.seconds *
                                                     engine::Time::kTicksPerSecond + 0.5);
    for (long i = 0; i < frames && !app.quitRequested(); ++i) {
      app.Tick();
      if (StopSignalPending(stopSignals)) break;
    }
    app.log().Info("stopped after " + std::to_string(app.time().frameCount()) + " frames, " +
                   std::to_string(app.time().time()) + " s of simulated time");
    return 0;
  }
  auto next = std::chrono::steady_clock::now();
  while (!app.quitRequested() && !StopSignalPending(stopSignals)) {
    app.Frame();
    next += std::chrono::microseconds(engine::Time::kTickMicros);
    std::this_thread::sleep_until(next);
  }
  app.log().Info("closing");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Partyrun: the game client"};
  Options options;
  cli.set_version_flag("--version", std::string("partyrun ") + partyrun::kVersion);
  cli.add_flag("--headless", options.headless, "Run without a window");
  auto* frames = cli.add_option("--frames", "Headless: run N frames of simulated time, then exit")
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
                 "Headless: play one round on MAP against bots, print its result as JSON, exit");
  cli.add_option("--backend", options.backend,
                 "Base address of the backend (default: an embedded one on loopback)");
  cli.add_option("--rooms", options.rooms,
                 "host:port of the room service (default: an embedded one on loopback)");
  cli.add_option("--seed", options.seed, "Seed of the random generator (default: from the clock)");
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
  if (!options.round.empty() && !options.headless) {
    std::cerr << "partyrun: --round needs --headless\n";
    return 2;
  }
  if ((options.frames || options.seconds) && !options.headless) {
    std::cerr << "partyrun: --frames and --seconds need --headless\n";
    return 2;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "partyrun: " << e.what() << "\n";
    return 1;
  }
}
