#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

// A desktop layout for an element laid out for phones: when first enabled on a desktop, its local
// scale becomes desktopScale and its anchored position the x and y of desktopPosition.
class IfDesktopUI : public engine::Component {
 public:
  void OnEnable() override;
  void DescribeFields(engine::Fields& f) override {
    f("desktopScale", desktopScale)("desktopPosition", desktopPosition);
  }

  engine::Vec3 desktopScale{1.0f};
  engine::Vec3 desktopPosition{0.0f};

 private:
  bool applied_ = false;
};

}  // namespace game
