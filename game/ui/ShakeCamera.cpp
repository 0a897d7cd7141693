/*
 * Displaces a transform at random around a rest position for a limited time. OnEnable records the
 * rest position, DoShake arms the timer, and Update draws a fresh offset per frame until the timer
 * is spent, then restores the rest position.
 */
#include "game/ui/ShakeCamera.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace game {

void ShakeCamera::Awake() {
  if (!camTransform.Get()) camTransform.Set(&gameObject());
}

engine::Transform* ShakeCamera::Target() const {
  engine::GameObject* object = camTransform.Get();
  return object ? &object->transform() : nullptr;
}

void ShakeCamera::OnEnable() {
  if (engine::Transform* t = Target()) originalPos_ = t->localPosition();
}

void ShakeCamera::DoShake(float duration, float magnitude) {
  shakeDuration = duration;
  shakeAmount = magnitude;
  isShaking = true;
}

void ShakeCamera::Update() {
  engine::Transform* t = Target();
  if (!isShaking || !t) return;
  if (shakeDuration > 0.0f) {
    // A uniform point inside the unit ball: a cube draw kept when it falls inside.
    engine::Vec3 p;
    do {
      p = engine::Vec3(random_.Range(-1.0f, 1.0f), random_.Range(-1.0f, 1.0f),
                       random_.Range(-1.0f, 1.0f));
    } while (p.x * p.x + p.y * p.y + p.z * p.z > 1.0f);
    // Built from the stored rest position, not the current one, so offsets cannot add up: with
    // shakeAmount 0.7 the target stays within 0.7 of it.
    t->SetLocalPosition(originalPos_ + p * shakeAmount);
    shakeDuration -= app().time().deltaTime() * decreaseFactor;
    return;
  }
  shakeDuration = 0.0f;
  t->SetLocalPosition(originalPos_);
  isShaking = false;
}

}  // namespace game
