#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Text;
}

namespace game {

// "Ping: N ms": the round-trip time to the room service, refreshed every updateFrequency seconds.
class PingCounter : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override { f("updateFrequency", updateFrequency); }
  void Start() override;
  void Update() override;

  float updateFrequency = 1.0f;
  double lastUpdate = 0.0;

 private:
  void Refresh();
};

}  // namespace game
