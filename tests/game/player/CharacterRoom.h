#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "game/GameComponents.h"
#include "game/player/InputManager.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {

// A room of peers that each have the physics world at the maps' gravity, a wide flat ground, an
// InputManager and a camera rig: where characters are spawned over the network and driven.
inline testing_support::RoomHarness::Options CharacterRoomOptions(int peers,
                                                                  int64_t latencyMicros) {
  testing_support::RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = MakeGameRegistry();
  options.link.latencyMicros = latencyMicros;
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::AppScope scope(app);
    app.Service<engine::Physics>()->SetGravity(engine::Vec3(0, -20, 0));
    engine::GameObject& ground = app.CreateObject("Ground");
    ground.transform().SetPosition(engine::Vec3(0, -0.5f, 0));
    ground.AddComponent<engine::BoxCollider>().SetSize(engine::Vec3(400, 1, 400));
    app.CreateObject("Input").AddComponent<InputManager>();
    app.CreateObject("CameraRig");
  };
  return options;
}

}  // namespace game::testing
