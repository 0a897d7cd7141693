/*
 * Plays the opening or closing clip from its start and hides the panel through a delayed routine,
 * which each new call cancels first.
 */
#include "game/ui/PanelAnimation.h"

#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace game {

void PanelAnimation::OpenPanel(bool value) {
  // A panel opened again while it closes stays open.
  StopRoutine(closing_);
  engine::ClipPlayer* clips = anim.Get();
  if (value) {
    if (!gameObject().activeSelf()) gameObject().SetActive(true);
    if (clips) {
      clips->Rewind(openAnim);
      clips->Play(openAnim);
    }
    return;
  }
  // Without a clip player the wait is zero seconds; closing again during the wait restarts the
  // clip and the countdown.
  float length = 0.0f;
  if (clips) {
    clips->Rewind(closeAnim);
    clips->Play(closeAnim);
    length = clips->ClipLength(closeAnim);
  }
  closing_ = StartRoutine(HideAfter(length));
}

engine::Routine PanelAnimation::HideAfter(float seconds) {
  co_await engine::Seconds{seconds};
  gameObject().SetActive(false);
}

}  // namespace game
