/*
 * Mixes one catalogue material into a renderer's current look, so layering has to start from a
 * renderer reset to neutral values.
 */
#include "game/items/ItemMaterial.h"

#include "engine/render/MeshRenderer.h"

namespace game {

void ItemMaterial::LayOver(engine::MeshRenderer& renderer) const {
  renderer.color *= color;
  if (!texture.empty()) {
    renderer.texture = texture;
    renderer.textureScale = textureScale;
  }
  renderer.emission = engine::Vec4(engine::Vec3(renderer.emission) + engine::Vec3(emission), 1.0f);
}

}  // namespace game
