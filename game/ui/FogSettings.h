#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class RenderSettings;
}

namespace game {

// Turns the scene's fog on at once, and off over a second (the fog's end moves out to ten times
// its distance, then the fog goes), so a view opens up rather than jumps.
class FogSettings : public engine::Component {
 public:
  static constexpr double kTransitionSeconds = 1.0;

  void Start() override;
  void EnableFog(bool on);

  float defaultValue = 0.0f;
  bool isTransitioning = false;

 private:
  engine::RenderSettings* Settings() const;
  engine::Routine FadeOut();
  engine::RoutineHandle fading_;
};

}  // namespace game
