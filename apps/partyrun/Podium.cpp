/*
 * Lists the names on the winner's scene's podium by walking the children of each spawn point, in
 * the order of spawnPoints.
 */
#include "apps/partyrun/Podium.h"

#include "engine/core/GameObject.h"
#include "game/match/WinManager.h"
#include "game/player/NameTag.h"

namespace game {

namespace {

// Searches the whole subtree, depth first; the object's own name is not compared.
bool HoldsObjectNamed(const engine::GameObject& object, const std::string& name) {
  for (const auto& child : object.children()) {
    if (child->name() == name || HoldsObjectNamed(*child, name)) return true;
  }
  return false;
}

}  // namespace

Podium Podium::Read(const WinManager& win) {
  Podium podium;
  for (const auto& point : win.spawnPoints) {
    const engine::GameObject* place = point.Get();
    if (!place) continue;
    for (const auto& child : place->children()) {
      const auto* tag = child->GetComponent<NameTag>();
      if (!tag) continue;
      podium.places.push_back(tag->text);
      // Without a crown name nobody is listed as crowned, though the places are still filled.
      if (!win.crown.empty() && HoldsObjectNamed(*child, win.crown)) {
        podium.crowned.push_back(tag->text);
      }
    }
  }
  return podium;
}

}  // namespace game
