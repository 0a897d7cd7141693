/*
 * Checks that a physics body owned by one peer is followed on another over a link with delay,
 * using body synchronisation alone. The crate starts with both a transform view and a body view;
 * the test removes the transform view on both sides, gives the owner a velocity and compares the
 * two positions and velocities after a second of simulated time.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/TransformView.h"
#include "tests/support/RoomHarness.h"

namespace {

using nlohmann::json;
using testing_support::RoomHarness;

RoomHarness::Options BodyOptions() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  engine::RegisterPhysicsComponents(*registry);
  RoomHarness::Options options;
  options.peers.peers = 2;
  options.peers.registry = registry;
  options.link.latencyMicros = 30'000;
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    app.templates().Add(
        "Crate", json{{"object",
                       {{"name", "Crate"},
                        {"components",
                         json::array({{{"type", "NetworkView"}},
                                      {{"type", "TransformView"}},
                                      {{"type", "Rigidbody"}, {"fields", {{"useGravity", false}}}},
                                      {{"type", "BoxCollider"}},
                                      {{"type", "RigidbodyView"}}})}}}});
  };
  return options;
}

TEST(RigidbodyView, TheOtherPeerFollowsTheBodyAlsoAfterTheTransformViewIsRemoved) {
  RoomHarness h(BodyOptions());
  ASSERT_TRUE(h.ConnectAll());
  ASSERT_TRUE(h.JoinAll("bodies"));
  engine::GameObject* crate = nullptr;
  h.peers().With(0, [&](engine::App& app) {
    crate = app.Service<net::NetworkService>()->Instantiate("Crate", engine::Vec3(0.0f),
                                                            engine::QuatIdentity());
  });
  ASSERT_NE(crate, nullptr);
  int32_t id = crate->GetComponent<net::NetworkView>()->ViewId();
  ASSERT_TRUE(h.RunUntil([&] { return h.network(1).FindView(id) != nullptr; }, 50));
  engine::GameObject& remote = h.network(1).FindView(id)->gameObject();

  // Body-only synchronisation from here on, on both peers.
  h.peers().With(
      0, [&](engine::App& app) { app.Destroy(*crate->GetComponent<net::TransformView>()); });
  h.peers().With(
      1, [&](engine::App& app) { app.Destroy(*remote.GetComponent<net::TransformView>()); });
  // One tick lets both removals take effect before the body starts to move.
  h.Tick();
  crate->GetComponent<engine::Rigidbody>()->SetVelocity(engine::Vec3(5, 0, 0));
  // Fifty ticks at 5 units per second should cover about 5 units, so a tick is 0.02 seconds.
  h.Tick(50);
  float owner = crate->transform().position().x;
  EXPECT_NEAR(owner, 5.0f, 0.2f);
  // The copy trails the owner: 30 ms of latency at 5 units per second is already 0.15 units, which
  // is why this tolerance is wider than the owner's.
  EXPECT_NEAR(remote.transform().position().x, owner, 0.5f);
  EXPECT_NEAR(remote.GetComponent<engine::Rigidbody>()->velocity().x, 5.0f, 0.01f);
}

}  // namespace
