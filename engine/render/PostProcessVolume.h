#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

// A scene's screen effects. Ambient occlusion darkens creases and the ground under things where
// the quality level (or the "graphics.ambientOcclusion" setting) allows it; a scene without a
// volume gets it with these defaults, and switching ambientOcclusion off here turns it off for
// the scene whatever the quality.
class PostProcessVolume : public Component {
 public:
  void DescribeFields(Fields& f) override {
    f("ambientOcclusion", ambientOcclusion)("aoIntensity", aoIntensity)("aoRadius", aoRadius);
  }

  bool ambientOcclusion = true;
  float aoIntensity = 1.0f;  // 0: none, 1: a fully enclosed point is black
  float aoRadius = 0.5f;     // metres around each point that can hide it
};

}  // namespace engine
