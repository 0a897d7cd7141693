#pragma once

#include <gtest/gtest.h>

#include "engine/core/Component.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/round/Round.h"
#include "game/rounds/RoundKinds.h"
#include "tests/game/player/PlayerFixture.h"

namespace game::testing {

// One App with the maps' gravity and a round whose controller the test moves through its phases
// (nothing here is a real round controller).
class ObstacleTest : public PlayerTest {
 public:
  struct Controller : engine::Component {};

  game::Round& round() { return game::Round::Of(app()); }

  // The round of a finish-line map, at its countdown: the pieces wait.
  void BeginRound() {
    Scoped([&] {
      auto& controller = app().CreateObject("GameManager").AddComponent<Controller>();
      round().Begin(controller, game::RulesFor(game::GameModeType::FinishLine));
      round().Advance(RoundPhase::Countdown);
    });
  }
  void RunRound() {
    Scoped([&] { round().Advance(RoundPhase::Running); });
  }

  // A kinematic box of that size centred at `position`, turned by `rotation`, with piece T.
  template <class T>
  T& Piece(engine::Vec3 position, engine::Vec3 size = engine::Vec3(4, 0.5f, 4),
           engine::Quat rotation = engine::QuatIdentity()) {
    engine::AppScope scope(app());
    engine::GameObject& o = app().CreateObject("Piece");
    o.transform().SetPositionAndRotation(position, rotation);
    o.AddComponent<engine::BoxCollider>().SetSize(size);
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.SetIsKinematic(true);
    return o.AddComponent<T>();
  }

 protected:
  // A static box with a surface component T on it.
  template <class T>
  T& Surface(engine::Vec3 top, engine::Vec3 size = engine::Vec3(6, 1, 6)) {
    engine::AppScope scope(app());
    engine::GameObject& o = app().CreateObject("Surface");
    o.transform().SetPosition(top - engine::Vec3(0, size.y / 2, 0));
    o.AddComponent<engine::BoxCollider>().SetSize(size);
    return o.AddComponent<T>();
  }
};

inline float Degrees(engine::Quat a, engine::Quat b) {
  return engine::Angle(a, b);
}

}  // namespace game::testing
