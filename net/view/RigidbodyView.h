#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "net/view/NetworkStreamed.h"

namespace engine {
class Rigidbody;
}

namespace net {

class NetworkView;

// Streams a body's motion from its owner. Other peers keep simulating the body with the owner's
// velocities and pull it toward where the owner's body is now (its last pose carried forward by the
// time the sample took to arrive); a body too far off is moved there at once.
class RigidbodyView : public engine::Component, public NetworkStreamed {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("syncVelocity", syncVelocity)("syncAngularVelocity", syncAngularVelocity)(
        "teleportDistance", teleportDistance)("correction", correction);
  }
  void Awake() override;
  void FixedUpdate() override;

  uint8_t StreamTag() const override { return kRigidbodyViewTag; }
  void OnSerialize(ByteWriter& out) override;
  bool OnDeserialize(ByteReader& in, int64_t serverMicros) override;

  bool syncVelocity = true;
  bool syncAngularVelocity = true;
  float teleportDistance = 3.0f;
  // Share of the remaining error removed per fixed step.
  float correction = 0.25f;

 private:
  struct Sample {
    int64_t serverMicros = 0;
    engine::Vec3 position{0.0f};
    engine::Quat rotation = engine::QuatIdentity();
    engine::Vec3 velocity{0.0f};
    engine::Vec3 angularVelocity{0.0f};
  };
  int64_t ServerNow() const;

  NetworkView* view_ = nullptr;
  engine::Rigidbody* body_ = nullptr;
  std::optional<Sample> latest_;
  bool fresh_ = false;
};

}  // namespace net
