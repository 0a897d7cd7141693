#pragma once

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

// Turns the lobby's preview character with the pointer: a press (mouse or finger) that starts on
// the character grabs it, the horizontal movement turns it about its up axis, and on release the
// spin carries on and dies away by inertiaDeceleration per frame. A press that starts on a
// screen element or beside the character does nothing here.
class DragRotate : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("rotationSpeed", rotationSpeed)("inertiaDeceleration", inertiaDeceleration)(
        "pickRadius", pickRadius)("pickHeight", pickHeight);
  }
  void Update() override;

  // The turn of one frame: x is the horizontal pointer movement value ("Mouse X" for the mouse,
  // the finger's movement at the same scale for touch).
  void DragFrame(float x);
  // One frame without a grab: the spin decays and turns the character by what is left.
  void CoastFrame();

  // Whether a screen point falls on the character: the pointer's ray through the main camera
  // against an upright capsule of pickRadius and pickHeight around the character's position.
  bool HitsCharacter(engine::Vec2 screenPoint) const;

  float rotationSpeed = 2.0f;
  float inertiaDeceleration = 0.95f;
  float pickRadius = 0.6f;
  float pickHeight = 2.2f;
  bool isDragging = false;
  float currentRotationSpeed = 0.0f;

 private:
  // The pointer that grabbed the character: the mouse, or a finger's id.
  std::optional<int> grabbedBy_;
  void Turn(float degrees);
};

}  // namespace game
