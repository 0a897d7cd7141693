#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiHook.h"

namespace game {

// When first enabled: IF_DESKTOP on a desktop, IFNOT_DESKTOP on a handheld.
class IfDesktop : public engine::Component {
 public:
  void OnEnable() override;
  void DescribeFields(engine::Fields& f) override {
    f("IF_DESKTOP", IF_DESKTOP.show)("IFNOT_DESKTOP", IFNOT_DESKTOP.show);
  }

  engine::UiHook IF_DESKTOP;
  engine::UiHook IFNOT_DESKTOP;

 private:
  bool invoked_ = false;
};

}  // namespace game
