#include "game/player/DemoCourse.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Button.h"
#include "net/view/NetworkService.h"

namespace game {

void DemoCourse::Start() {
  if (auto* physics = app().Service<engine::Physics>()) {
    physics->SetGravity(engine::Vec3(0.0f, gravity, 0.0f));
  }
  StartRoutine(Spawn());
  auto* button = playButton.Get() ? playButton->GetComponent<engine::Button>() : nullptr;
  if (!button) return;
  engine::Ref<DemoCourse> self = RefTo<DemoCourse>();
  button->onClick.AddListener([self] {
    if (auto* demo = self.Get()) demo->Play();
  });
}

void DemoCourse::Play() {
  if (leaving_) return;
  leaving_ = true;
  // The course's room of one is no room to be found in by the lobby.
  auto* network = app().Service<net::NetworkService>();
  if (network && network->client().InRoom()) network->client().LeaveRoom();
  app().log().Info("demo course: PLAY; opening " + playScene);
  app().scenes().LoadScene(playScene);
}

void DemoCourse::SpawnLocalCopy(const std::string& why) {
  app().log().Warning("demo course: " + why + "; the character plays without the room service");
  app().Instantiate(characterTemplate, transform().position(), transform().rotation());
}

engine::Routine DemoCourse::Spawn() {
  auto* network = app().Service<net::NetworkService>();
  if (!network) {
    // An App without a network runs every call of the character locally.
    app().Instantiate(characterTemplate, transform().position(), transform().rotation());
    co_return;
  }
  auto& client = network->client();
  const double deadline = app().time().time() + roomTimeout;
  if (!client.InRoom()) {
    if (!client.IsConnected()) {
      // The region the program names its own room service by (GameSetup::kDefaultRegion).
      std::string region = app().settings().GetString("rooms.region", "asia");
      if (!client.Connect(region)) {
        SpawnLocalCopy("no room service for region \"" + region + "\"");
        co_return;
      }
    }
    while (!client.IsConnectedAndReady() && app().time().time() < deadline) {
      co_await engine::NextFrame();
    }
    net::RoomOptions room;
    room.maxPlayers = 1;
    room.visible = false;
    room.open = false;
    // An empty name lets the service pick one, so demos on a shared service never collide.
    if (!client.IsConnectedAndReady() || !client.CreateRoom("", room)) {
      SpawnLocalCopy("the room service did not answer");
      co_return;
    }
    while (!client.InRoom() && app().time().time() < deadline) co_await engine::NextFrame();
    if (!client.InRoom()) {
      SpawnLocalCopy("the room service made no room");
      co_return;
    }
  }
  if (!network->Instantiate(characterTemplate, transform().position(), transform().rotation())) {
    SpawnLocalCopy("the character could not be spawned in the room");
  }
}

}  // namespace game
