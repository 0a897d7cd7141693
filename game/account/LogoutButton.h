#pragma once

#include "engine/core/Component.h"

namespace game {

// On an object with a Button: a press logs the player out through the profile holder.
class LogoutButton : public engine::Component {
 public:
  void OnEnable() override;

 private:
  bool connected_ = false;
};

}  // namespace game
