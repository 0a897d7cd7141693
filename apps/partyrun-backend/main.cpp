// partyrun-backend: the game's web service.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "backend/Service.h"
#include "backend/store/OpenStore.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsName = "data/config/default-settings.json";

// The user's data folder: $XDG_DATA_HOME/partyrun, else ~/.local/share/partyrun.
fs::path DefaultDatabase() {
  // An empty XDG_DATA_HOME counts as unset; otherwise the path would come out relative, as
  // partyrun/backend.db.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "partyrun" / "backend.db";
  }
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the path starts at ".", which puts the database under the working
  // folder.
  return fs::path(home && *home ? home : ".") / ".local" / "share" / "partyrun" / "backend.db";
}

// The default settings ship in the data folder: looked for from the working folder, then from
// the program's folder upwards (a build tree or an installed layout).
fs::path FindDefaultSettings() {
  // The error_code overloads keep these probes from throwing: a path that cannot be examined
  // counts as absent and the search goes on.
  std::error_code error;
  if (fs::exists(kSettingsName, error)) return kSettingsName;
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  // At most five folders are tried, beginning with the program's own. For a program in
  // /opt/partyrun/bin the second pass looks in /opt/partyrun, where an installed layout matches as
  // /opt/partyrun/share/partyrun/data/config/default-settings.json.
  for (int i = 0; i < 5 && !dir.empty(); ++i, dir = dir.parent_path()) {
    if (fs::exists(dir / kSettingsName, error)) return dir / kSettingsName;
    if (fs::exists(dir / "share/partyrun" / kSettingsName, error)) {
      return dir / "share/partyrun" / kSettingsName;
    }
    // The parent of "/" is "/" again, so without this the loop would spend its remaining passes on
    // the root.
    if (dir == dir.parent_path()) break;
  }
  // An empty path means nothing was found; main turns it into an error that names --config.
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"partyrun-backend: the Partyrun game's web service"};
  int port = 8080;
  std::string bind = "0.0.0.0";
  // Filled in before the options are declared, so that capture_default_str can show the real path
  // in the help text.
  std::string database = DefaultDatabase().string();
  std::string config;
  std::string certFile;
  std::string keyFile;
  app.add_option("--port", port, "TCP port to listen on (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--bind", bind, "address to listen on")->capture_default_str();
  app.add_option("--db", database, "a SQLite file path or a postgres:// URL")
      ->capture_default_str();
  app.add_option("--config", config,
                 "settings file (JSON); default: " + std::string(kSettingsName));
  app.add_option("--cert", certFile, "certificate file (PEM): serve HTTPS");
  app.add_option("--key", keyFile, "private key file (PEM) for --cert");
  std::string ban;
  std::string unban;
  app.add_option("--ban", ban,
                 "ban the account of this user name (its sign-ins and sessions are "
                 "refused) and exit");
  app.add_option("--unban", unban, "lift the ban of this user name and exit");
  CLI11_PARSE(app, argc, argv);
  // Banning is a one-shot job on the database: it returns before the settings are looked for or a
  // port is bound. If both options are given, --ban wins and --unban is ignored.
  if (!ban.empty() || !unban.empty()) {
    try {
      auto store = backend::OpenStore(database, 1);
      const std::string& name = ban.empty() ? unban : ban;
      auto user = store->Users().FindByName(name);
      if (!user) {
        std::cerr << "partyrun-backend: no account is named " << name << "\n";
        return 1;
      }
      store->Users().SetBanned(user->id, !ban.empty());
      std::cout << "account " << user->id << " (" << user->username << ") "
                << (ban.empty() ? "is no longer banned" : "is banned") << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "partyrun-backend: " << e.what() << "\n";
      return 1;
    }
  }

  // SIGTERM and SIGINT are taken by one thread that stops the server; requests in flight finish.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // The mask has to be set before the threads below start, because a new thread inherits it. A
  // thread with these signals unblocked could take one with its default action, which ends the
  // process without a clean stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  engine::Log log(engine::Log::Options{"backend", true, ""});
  try {
    // A path given with --config is used as it is, without the search; only the search can yield
    // the empty path tested next.
    fs::path settingsFile = config.empty() ? FindDefaultSettings() : fs::path(config);
    if (settingsFile.empty()) {
      throw std::runtime_error(std::string("no settings file: give --config or run where ") +
                               kSettingsName + " is found");
    }
    backend::Service::Options options;
    options.settings = backend::ServiceSettings::Load(settingsFile);
    options.database = database;
    options.bind = bind;
    options.port = port;
    options.certFile = certFile;
    options.keyFile = keyFile;
    options.log = &log;
    backend::Service service(std::move(options));
    // Bind gives back the port in use, which differs from the option when --port is 0, so the log
    // line below prints this value.
    int bound = service.Bind();
    log.Info("settings from " + settingsFile.string() + "; schema version " +
             std::to_string(service.GetStore().SchemaVersion()));
    log.Info(std::string("listening on ") + (service.IsHttps() ? "https://" : "http://") + bind +
             ":" + std::to_string(bound));
    // Run holds the main thread until shutdown, so the startup lines are pushed out first.
    log.Flush();

    // The thread borrows service, signals and log by reference; it has to be joined while all
    // three still exist.
    std::thread stopper([&service, &signals, &log] {
      int received = 0;
      sigwait(&signals, &received);
      log.Info(std::string("signal ") + std::to_string(received) + ": stopping");
      while (!service.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Reached only after IsRunning has been true: a signal that arrives between Bind and Run is
      // held until there is a running server to stop.
      service.Stop();
    });
    service.Run();
    // Run() ends only through the stopper, so the thread is finishing too.
    stopper.join();
    log.Info("stopped");
  } catch (const std::exception& e) {
    log.Error(std::string("partyrun-backend: ") + e.what());
    return 1;
  }
  return 0;
}
