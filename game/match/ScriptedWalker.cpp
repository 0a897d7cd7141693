/*
 * Walks a character in a straight line to its target while the round lets it move. Awake joins the
 * round and reads the walker's settings from the instantiation data, and OnDestroy leaves the
 * round. In between, Hold, Release and Freeze set the canMove flag that Update tests first.
 */
#include "game/match/ScriptedWalker.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/player/NameTag.h"
#include "game/round/MapSettings.h"
#include "game/round/Round.h"
#include "net/view/NetworkView.h"
#include "net/view/TransformView.h"

namespace game {

void ScriptedWalker::Awake() {
  Round::Of(app()).Join(*this);
  auto* view = GetComponent<net::NetworkView>();
  if (!view) return;
  const auto& data = view->InstantiationData();
  // An entry that is absent or of another type leaves its field unchanged.
  if (data.size() > 1) {
    if (const auto* bot = data[1].Get<bool>()) isBot = *bot;
  }
  if (data.size() > 2) {
    if (const auto* speed = data[2].Get<float>()) maxSpeed = *speed;
  }
  if (data.size() > 3) {
    if (const auto* goal = data[3].Get<net::Vec3>())
      target = engine::Vec3(goal->x, goal->y, goal->z);
  }
}

void ScriptedWalker::OnDestroy() {
  Round::Of(app()).Leave(*this);
}

const std::string& ScriptedWalker::Nickname() const {
  return NicknameOf(gameObject());
}

void ScriptedWalker::Hold() {
  SetEnabled(true);
  canMove = false;
  kinematic = true;
}

void ScriptedWalker::Release(const MapSettings& settings, int64_t startTick) {
  startTick_ = startTick;
  SetEnabled(true);
  canMove = true;
  kinematic = false;
  clampedMovement = settings.clampedMovement;
  // A bot at the default speed of 5 walks at 4.25 on such maps.
  if (settings.useBotMaxSpeed && isBot) maxSpeed *= 0.85f;
  if (settings.useRigidbodyViewOnly) {
    // The body's own synchronisation carries these maps' characters alone.
    if (auto* view = GetComponent<net::TransformView>()) app().Destroy(*view);
  }
}

void ScriptedWalker::Freeze() {
  canMove = false;
  kinematic = true;
}

void ScriptedWalker::Update() {
  if (!canMove) return;
  auto* view = GetComponent<net::NetworkView>();
  // Without a view the walker counts as local and moves.
  if (view && !view->IsMine()) return;
  engine::Vec3 position = transform().position();
  engine::Vec3 toTarget = target - position;
  float distance = glm::length(toTarget);
  float step = maxSpeed * app().time().deltaTime();
  // Ends exactly on the target instead of overshooting: at speed 5 a 0.1 s frame gives a step of
  // 0.5, so a remaining 0.4 snaps. It also keeps a zero distance out of the division below.
  if (distance <= step || distance <= 0.0f) {
    transform().SetPosition(target);
    return;
  }
  transform().SetPosition(position + toTarget * (step / distance));
}

}  // namespace game
