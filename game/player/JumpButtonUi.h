#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiEvents.h"

namespace game {

class PlayerMovement;

// The on-screen jump button: a press jumps (or dives in the air) with the local player's
// character; `isHolding` stays set until the finger lifts (the glider reads it).
class JumpButtonUi : public engine::Component, public engine::UiEventHandler {
 public:
  void OnEnable() override;
  unsigned HandledEvents() const override { return kPointerDown | kPointerUp; }
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;

  bool isHolding = false;
  engine::Ref<PlayerMovement> playerMovement;

 private:
  bool searched_ = false;
};

}  // namespace game
