#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiHook.h"

namespace game {

// Runs the phone variant of a scene object: ANDROID_FUNC is invoked at creation; IOS_FUNC2 is
// kept for content that names it and is never invoked.
class IfAndroid : public engine::Component {
 public:
  void Awake() override { ANDROID_FUNC.Invoke(); }
  void DescribeFields(engine::Fields& f) override {
    f("ANDROID_FUNC", ANDROID_FUNC.show)("IOS_FUNC2", IOS_FUNC2.show);
  }

  engine::UiHook ANDROID_FUNC;
  engine::UiHook IOS_FUNC2;
};

}  // namespace game
