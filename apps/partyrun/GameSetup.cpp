#include "apps/partyrun/GameSetup.h"

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/InputControls.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "net/server/EmbeddedRooms.h"
#include "net/transport/ENetTransport.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "partyrun/Version.h"

namespace partyrun {

std::shared_ptr<engine::ComponentRegistry> GameSetup::MakeRegistry() {
  return game::MakeGameRegistry();
}

std::map<std::string, std::string> GameSetup::Regions(const engine::Settings& settings,
                                                      const std::string& roomsAddress) {
  std::map<std::string, std::string> regions;
  if (const auto* named = settings.Find("rooms.regions"); named && named->is_object()) {
    for (const auto& [name, address] : named->items()) {
      if (address.is_string() && !address.get<std::string>().empty()) {
        regions[name] = address.get<std::string>();
      }
    }
  }
  // The service this run was pointed at (or started) is always one of them.
  regions.emplace(settings.GetString("rooms.region", kDefaultRegion), roomsAddress);
  return regions;
}

GameSetup::GameSetup() = default;

GameSetup::~GameSetup() = default;

bool GameSetup::AddServices(engine::App& app, const Options& options) {
  // Frame order: input first, then the fixed-step physics, then the room traffic and the backend's
  // replies, then UI, animation and sound.
  engine::Input::Of(app);
  app.AddService(std::make_unique<engine::Physics>(app));

  roomsAddress_ = options.roomsAddress;
  if (roomsAddress_.empty()) roomsAddress_ = app.settings().GetString("rooms.address");
  if (roomsAddress_.empty()) {
    // The relay runs on its own thread, so it keeps a log of its own, in the user's folder.
    roomsLog_ = std::make_unique<engine::Log>(
        engine::Log::Options{"rooms", false, (app.options().userDataDir / "rooms.log").string()});
    embeddedRooms_ = std::make_unique<net::EmbeddedRooms>(*roomsLog_);
    if (!embeddedRooms_->Started()) {
      app.log().Error("the embedded room service did not start");
      return false;
    }
    roomsAddress_ = embeddedRooms_->Address();
    app.log().Info("embedded room service at " + roomsAddress_);
  }

  std::string error;
  net::ENetSettings enet;
  // How long the link may go unanswered before the room service counts as lost; a lossy mobile
  // link needs more than a wired one.
  enet.SetTimeout(app.settings().Get<uint32_t>("rooms.peerTimeoutMs", 0));
  enet.maxResendWaitMs = app.settings().Get<uint32_t>("rooms.maxResendWaitMs", 0);
  auto transport = net::ENetTransport::CreateClient(enet, &error);
  if (!transport) {
    app.log().Error("no UDP transport for the room service: " + error);
    return false;
  }
  net::NetworkServiceSettings settings;
  settings.client.appVersion = partyrun::kVersion;
  settings.client.regions = Regions(app.settings(), roomsAddress_);
  app.AddService(std::make_unique<net::NetworkService>(app, std::move(transport), settings));
  backend_.AddClient(app);
  engine::InstallUi(app);
  engine::InstallAnimation(app);
  engine::InstallAudio(app);
  return true;
}

}  // namespace partyrun
