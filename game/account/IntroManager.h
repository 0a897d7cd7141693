#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// The first scene's one job besides holding what lives for the whole run: moving on to the
// sign-in scene. The setting "intro.nextScene" overrides the scene's choice; set empty, the
// program stays in Intro (a headless run that signs nobody in).
class IntroManager : public engine::Component {
 public:
  static constexpr const char* kNextSceneSetting = "intro.nextScene";

  void DescribeFields(engine::Fields& f) override { f("nextScene", nextScene); }
  void Start() override;

  std::string nextScene = "AuthUser";
};

}  // namespace game
