#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/Text.h"

namespace game {

// Asks the app store whether a newer build is published and, when the sign-in scene finds the
// app older than the backend's version, starts the store's update. Where no store service
// exists (desktop builds) the check finds nothing: canUpdate stays false and the status text
// keeps what the scene set.
class InAppUpdateManager : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override { f("inAppStatusText", inAppStatusText); }
  void Start() override;

  // Starts the immediate update when one is available; otherwise does nothing.
  void CheckUpdate();
  // What the store said, for a platform layer that has one.
  void OnUpdateInfo(bool updateAvailable);

  engine::ComponentRef<engine::Text> inAppStatusText;
  bool canUpdate = false;
  int updatesStarted = 0;
};

}  // namespace game
