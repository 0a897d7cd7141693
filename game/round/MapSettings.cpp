/*
 * Lists each tuning value under its string key, through chained calls on the visitor.
 */
#include "game/round/MapSettings.h"

namespace game {

void MapSettings::DescribeFields(engine::Fields& f) {
  f("gravity", gravity)("clampedMovement", clampedMovement)(
      "useRigidbodyViewOnly", useRigidbodyViewOnly)("useBotMaxSpeed", useBotMaxSpeed)(
      "useTimeFinish", useTimeFinish);
}

}  // namespace game
