#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"

namespace game::testing {

// One App with the physics world at the maps' gravity, a camera rig, an InputManager and,
// on demand, ground boxes and characters.
class PlayerTest : public ::testing::Test {
 protected:
  static constexpr float kMass = 3.0f;

  PlayerTest() { NewWorld(); }

  // A fresh App: the world of the constructor, with no ground and no characters yet.
  void NewWorld() {
    app_.reset();
    engine::AppOptions options;
    options.clock = std::make_shared<engine::ManualClock>();
    options.logToConsole = false;
    auto registry = std::make_shared<engine::ComponentRegistry>();
    engine::RegisterPhysicsComponents(*registry);
    RegisterPlayerComponents(*registry);
    options.registry = registry;
    app_ = std::make_unique<engine::App>(std::move(options));
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::AppScope scope(*app_);
    physics().SetGravity(engine::Vec3(0, -20, 0));
    rig_ = &app_->CreateObject("CameraRig");
    app_->CreateObject("Input").AddComponent<InputManager>();
  }

  engine::App& app() { return *app_; }
  engine::Physics& physics() { return *app_->Service<engine::Physics>(); }
  engine::Input& input() { return engine::Input::Of(*app_); }
  engine::ScriptedInput& keys() { return input().Scripted(); }

  // A static box whose top face passes through `top` (at its centre), tilted about x.
  engine::GameObject& Ground(engine::Vec3 top = engine::Vec3(0.0f), float tiltDegrees = 0.0f) {
    engine::AppScope scope(*app_);
    engine::GameObject& o = app_->CreateObject("Ground");
    engine::Quat tilt = engine::Euler(tiltDegrees, 0, 0);
    o.transform().SetRotation(tilt);
    o.transform().SetPosition(top - tilt * engine::Vec3(0, 0.5f, 0));
    o.AddComponent<engine::BoxCollider>().SetSize(engine::Vec3(200, 1, 200));
    return o;
  }

  // A character (capsule 2 m tall, on the player layer) with its centre at `position`.
  PlayerMovement& Character(engine::Vec3 position) {
    engine::AppScope scope(*app_);
    engine::GameObject& o = app_->CreateObject("Player");
    o.SetTag("Player");
    o.SetLayer(PlayerMovement::kPlayerLayer);
    o.transform().SetPosition(position);
    o.AddComponent<engine::CapsuleCollider>();
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.SetMass(kMass);
    body.SetFreezeRotation(true);
    auto& movement = o.AddComponent<PlayerMovement>();
    movement.orientation.Set(rig_);
    return movement;
  }

  void Tick(int n = 1) { app_->Tick(n); }
  // One frame that covers `micros` of the clock: no fixed step, one or several.
  void Frame(int64_t micros) {
    app_->manualClock()->Advance(micros);
    app_->Frame();
  }
  void Seconds(double s) { Tick(static_cast<int>(s / 0.02 + 0.5)); }

  template <class F>
  void Scoped(F&& f) {
    engine::AppScope scope(*app_);
    f();
  }

  static float Horizontal(engine::Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

  std::unique_ptr<engine::App> app_;
  engine::GameObject* rig_ = nullptr;
};

}  // namespace game::testing
