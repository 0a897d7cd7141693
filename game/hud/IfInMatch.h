#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiHook.h"

namespace game {

// Lets a UI object shared by many scenes behave differently on a course: when first enabled it
// invokes InMatch in a scene with a round controller, NotInMatch elsewhere.
class IfInMatch : public engine::Component {
 public:
  void OnEnable() override;
  void DescribeFields(engine::Fields& f) override {
    f("InMatch", InMatch.show)("NotInMatch", NotInMatch.show);
  }

  engine::UiHook InMatch;
  engine::UiHook NotInMatch;

 private:
  bool invoked_ = false;
};

}  // namespace game
