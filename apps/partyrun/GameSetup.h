#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apps/partyrun/BackendSetup.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"

namespace engine {
class Log;
class Settings;
}  // namespace engine
namespace net {
class EmbeddedRooms;
}

namespace partyrun {

// Everything a game App needs besides the engine core: the component names of every library for
// scene files, and the services (physics, the room client, the backend client, input, UI events)
// in frame order. With no room service configured it starts one in-process on loopback, and with
// no backend address one of those too. Declare it before the App: what it started must outlive
// the App's clients.
class GameSetup {
 public:
  struct Options {
    std::string roomsAddress;  // "host:port"; empty: the settings' rooms.address, else embedded
  };

  static std::shared_ptr<engine::ComponentRegistry> MakeRegistry();
  // The region the game connects to when the player chose none.
  static constexpr const char* kDefaultRegion = "asia";
  // The room-service regions: the settings' "rooms.regions" (name -> "host:port"), and the
  // service of this run under "rooms.region" (default kDefaultRegion).
  static std::map<std::string, std::string> Regions(const engine::Settings& settings,
                                                    const std::string& roomsAddress);

  GameSetup();
  ~GameSetup();
  GameSetup(const GameSetup&) = delete;
  GameSetup& operator=(const GameSetup&) = delete;

  // Adds the services to the App. False (with the reason logged) when the room service could not
  // be reached or started.
  bool AddServices(engine::App& app, const Options& options);
  const std::string& RoomsAddress() const { return roomsAddress_; }
  const std::string& BackendUrl() const { return backend_.BaseUrl(); }

 private:
  std::unique_ptr<engine::Log> roomsLog_;
  std::unique_ptr<net::EmbeddedRooms> embeddedRooms_;
  std::string roomsAddress_;
  BackendSetup backend_;
};

}  // namespace partyrun
