/*
 * Shared base for the physics tests: builds a small app with the Physics service, offers short
 * ways to make objects, and records contact callbacks as text. The app is created in the fixture's
 * constructor, so derived fixtures can already add objects in theirs. Tests then step the app with
 * Tick and read events or positions. GoogleTest makes a new fixture for each test, so no world is
 * carried over from one to the next.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine::testing {

// Writes every contact callback it receives as "Kind:OtherObject".
class ContactRecorder : public Component {
 public:
  std::vector<std::string> events;
  // Copies of the collisions in order of arrival, stays and exits included. Trigger events add
  // nothing here, so indices need not match those of `events`.
  std::vector<Collision> collisions;

  void OnTriggerEnter(Collider& other) override { Add("TriggerEnter", other); }
  void OnTriggerStay(Collider& other) override { Add("TriggerStay", other); }
  void OnTriggerExit(Collider& other) override { Add("TriggerExit", other); }
  void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", *c.collider, &c); }
  void OnCollisionStay(const Collision& c) override { Add("CollisionStay", *c.collider, &c); }
  void OnCollisionExit(const Collision& c) override { Add("CollisionExit", *c.collider, &c); }

  // The events without repeated stays: "Enter, Stay, Exit" whatever the number of stays.
  std::vector<std::string> Phases() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (!out.empty() && out.back() == e && e.find("Stay") != std::string::npos) continue;
      out.push_back(e);
    }
    return out;
  }
  // Needs the full text, such as "CollisionStay:Ground", and counts each repeat of a stay.
  int Count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event ? 1 : 0;
    return n;
  }

 private:
  void Add(const char* kind, Collider& other, const Collision* c = nullptr) {
    events.push_back(std::string(kind) + ":" + other.gameObject().name());
    if (c) collisions.push_back(*c);
  }
};

class PhysicsTest : public ::testing::Test {
 public:
  static std::unique_ptr<App> MakeApp() {
    AppOptions options;
    // Time comes from the ticks and not from the real clock, which keeps results the same on slow
    // machines.
    options.clock = std::make_shared<ManualClock>();
    options.logToConsole = false;
    auto registry = std::make_shared<ComponentRegistry>();
    // The component types go into the registry before the app is built with it.
    RegisterPhysicsComponents(*registry);
    options.registry = registry;
    auto app = std::make_unique<App>(std::move(options));
    app->AddService(std::make_unique<Physics>(*app));
    return app;
  }

 protected:
  PhysicsTest() { app_ = MakeApp(); }

  App& app() { return *app_; }
  Physics& physics() { return *app_->Service<Physics>(); }
  PhysicsWorld& world() { return physics().ActiveWorld(); }

  GameObject& Object(const std::string& name, Vec3 position = Vec3(0.0f)) {
    // The scope covers the creation of the object and ends with this call.
    AppScope scope(*app_);
    GameObject& o = app_->CreateObject(name);
    o.transform().SetPosition(position);
    return o;
  }
  // A static box of `size` centred at `position`.
  GameObject& Ground(Vec3 position = Vec3(0, -0.5f, 0), Vec3 size = Vec3(20, 1, 20),
                     const std::string& name = "Ground") {
    GameObject& o = Object(name, position);
    // No Rigidbody is added, which is what makes it static.
    o.AddComponent<BoxCollider>().SetSize(size);
    return o;
  }
  template <class C = BoxCollider>
  Rigidbody& Body(const std::string& name, Vec3 position, float mass = 1.0f) {
    GameObject& o = Object(name, position);
    // The collider type is the template argument, so Body<SphereCollider> gives a ball and plain
    // Body a box.
    o.AddComponent<C>();
    auto& body = o.AddComponent<Rigidbody>();
    body.SetMass(mass);
    return body;
  }
  void Tick(int n = 1) { app_->Tick(n); }

  std::unique_ptr<App> app_;
};

}  // namespace engine::testing
