#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "net/view/NetworkStreamed.h"

namespace net {

class NetworkView;

// Streams an object's transform from its owner; the other peers show it a little in the past,
// interpolating between the samples they received, and extrapolate briefly when samples stop.
class TransformView : public engine::Component, public NetworkStreamed {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("syncPosition", syncPosition)("syncRotation", syncRotation)("syncScale", syncScale)(
        "interpolationDelay", interpolationDelay)("maxExtrapolation", maxExtrapolation);
  }
  void Awake() override;
  void Update() override;

  uint8_t StreamTag() const override { return kTransformViewTag; }
  void OnSerialize(ByteWriter& out) override;
  bool OnDeserialize(ByteReader& in, int64_t serverMicros) override;

  size_t SampleCount() const { return samples_.size(); }

  bool syncPosition = true;
  bool syncRotation = true;
  bool syncScale = false;
  // Seconds the shown pose lags the newest sample; about one serialisation period.
  float interpolationDelay = 0.1f;
  float maxExtrapolation = 0.25f;

 private:
  struct Sample {
    int64_t serverMicros = 0;
    engine::Vec3 position{0.0f};
    engine::Quat rotation = engine::QuatIdentity();
    engine::Vec3 scale{1.0f};
  };
  void Apply(const Sample& sample);
  int64_t ServerNow() const;

  NetworkView* view_ = nullptr;
  std::deque<Sample> samples_;
  static constexpr size_t kMaxSamples = 16;
};

}  // namespace net
