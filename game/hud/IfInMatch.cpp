/*
 * Picks one of two hooks on the first enable, by whether a GameManager exists at that moment.
 */
#include "game/hud/IfInMatch.h"

#include "engine/core/App.h"
#include "game/match/GameManager.h"

namespace game {

void IfInMatch::OnEnable() {
  if (invoked_) return;
  // Set before invoking, so a hook that enables this object again cannot run it twice.
  invoked_ = true;
  if (app().FindObjectOfType<GameManager>()) {
    InMatch.Invoke();
  } else {
    NotInMatch.Invoke();
  }
}

}  // namespace game
