#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "net/view/NetworkStreamed.h"

namespace net {
class NetworkView;
}

namespace game {

// A position smoother for remote copies of a character: the owner streams its position and the
// service's time; other peers glide their copy towards the last position received.
class NetworkPlayerController : public engine::Component, public net::NetworkStreamed {
 public:
  static constexpr uint8_t kStreamTag = net::kFirstGameStreamTag;

  void Awake() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override { f("interpolationFactor", interpolationFactor); }

  uint8_t StreamTag() const override { return kStreamTag; }
  void OnSerialize(net::ByteWriter& out) override;
  bool OnDeserialize(net::ByteReader& in, int64_t serverMicros) override;

  engine::Vec3 networkPosition{0.0f};
  double networkTime = 0.0;
  float interpolationFactor = 10.0f;
  engine::Vec3 targetPosition{0.0f};
  net::NetworkView* view = nullptr;

 private:
  bool received_ = false;
};

}  // namespace game
