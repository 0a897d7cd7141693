/*
 * Advances the MeshRenderer's texture offset by speed times frame time, which keeps the scroll
 * rate independent of the frame rate.
 */
#include "game/ui/TextureTilling.h"

#include "engine/core/App.h"
#include "engine/render/MeshRenderer.h"

namespace game {

void TextureTilling::Update() {
  auto* renderer = GetComponent<engine::MeshRenderer>();
  if (!renderer) return;
  float dt = app().time().deltaTime();
  renderer->textureOffset += engine::Vec2(speedX, speedY) * dt;
}

}  // namespace game
