#pragma once

#include "engine/core/Component.h"

namespace game {

// The in-match menu's leave control (on an object with a Button): the match state is cleared,
// the room left as an inactive player, and the results scene shown.
class ExitMatchUI : public engine::Component {
 public:
  static constexpr const char* kResultScene = "Result";
  // Where a build without the results scene goes instead.
  static constexpr const char* kFallbackScene = "Intro";

  void OnEnable() override;
  void ExitMatch();

 private:
  bool connected_ = false;
};

}  // namespace game
