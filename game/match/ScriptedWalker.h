#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/round/Participant.h"

namespace game {

// Stands in for character movement until the real one lands: once allowed to move, the owner's
// copy walks straight to its target at a fixed speed; other peers see it through the streamed
// transform. Instantiation data: [nickname, isBot, speed, target]. It takes part in the round as
// the real character does, known by the nickname on its name tag.
class ScriptedWalker : public engine::Component, public Participant {
 public:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("maxSpeed", maxSpeed)("target", target)("isBot", isBot);
  }

  const std::string& Nickname() const override;
  int64_t StartTick() const override { return startTick_; }
  engine::GameObject& Character() override { return gameObject(); }
  void Hold() override;
  void Release(const MapSettings& settings, int64_t startTick) override;
  // The walk goes on while the round is decided; Freeze stops it.
  void Stop() override {}
  void Freeze() override;

  bool canMove = false;
  bool isBot = false;
  bool clampedMovement = false;
  // Stands in for the body being kinematic while the round does not run.
  bool kinematic = true;
  float maxSpeed = 5.0f;
  engine::Vec3 target{0.0f};

 private:
  int64_t startTick_ = 0;
};

}  // namespace game
