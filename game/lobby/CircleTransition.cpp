/*
 * Turns key presses and outside calls into the wipe's two clips. Opening runs as a routine spread
 * over time: a short delay, a request for the screen picture, a wait for its answer, then the
 * background and the clip. Closing plays its clip at once, and both end in Play.
 */
#include "game/lobby/CircleTransition.h"

#include <memory>
#include <optional>
#include <utility>

#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/ScreenPicture.h"
#include "engine/ui/Image.h"

namespace game {

void CircleTransition::Update() {
  auto& input = engine::Input::Of(app());
  if (input.GetKeyDown(engine::Key::T)) OpenTransition();
  if (input.GetKeyDown(engine::Key::Y)) CloseTransition();
}

void CircleTransition::OpenTransition() {
  if (opening_) return;
  opening_ = StartRoutine(Open());
}

engine::Routine CircleTransition::Open() {
  co_await engine::Seconds{0.25};
  // The picture is taken once the frame that follows is fully drawn.
  // Shared with the request: the answer may come after this routine was stopped.
  auto answer = std::make_shared<std::optional<bool>>();
  engine::ScreenPicture::Of(app()).Ask(kPictureSprite, [answer](bool ok) { *answer = ok; });
  engine::Until answered{[answer] { return answer->has_value(); }};
  co_await std::move(answered);
  auto& transform = gameObject().transform();
  // A failed picture or a missing child only leaves the sprite as it was; the background and the
  // clip still follow.
  if (**answer && transform.childCount() > 0) {
    if (auto* image = transform.GetChild(0).gameObject().GetComponent<engine::Image>()) {
      image->sprite = kPictureSprite;
    }
  }
  if (auto* background = imageBg.Get()) background->SetActive(true);
  Play(kOpenClip);
}

void CircleTransition::CloseTransition() {
  Play(kCloseClip);
}

void CircleTransition::Play(const char* clip) {
  // When anim gives no object, the clip player is looked for on this one; without a player nothing
  // plays.
  engine::GameObject* holder = anim.Get() ? anim.Get() : &gameObject();
  if (auto* player = holder->GetComponent<engine::ClipPlayer>()) player->Play(clip);
}

}  // namespace game
