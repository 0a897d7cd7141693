/*
 * Re-parents a touching character to this object, so the transform hierarchy does the carrying and
 * no per-step code is needed. The rider set decides when a contact really begins and ends.
 */
#include "game/obstacles/ParentOnCollision.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "game/obstacles/RiderRules.h"

namespace game {

void ParentOnCollision::OnCollisionEnter(const engine::Collision& collision) {
  engine::GameObject& root = RiderRoot(collision.gameObject());
  // An object cannot become its own child, which could come up when the root found is this piece
  // itself.
  if (&root == &gameObject() || !HasNetworkObject(root) || !OwnedHere(root)) return;
  if (!parented_.Enter(root)) return;
  if (root.transform().parent() != &transform()) root.transform().SetParent(&transform(), true);
}

// The root that was taken is the one let go, once the last of its colliders stops touching.
void ParentOnCollision::OnCollisionExit(const engine::Collision& collision) {
  engine::GameObject& root = RiderRoot(collision.gameObject());
  if (!parented_.Exit(root)) return;
  // The parent is checked first, so a rider that something else has since re-parented is left
  // where it is.
  if (root.transform().parent() == &transform()) root.transform().SetParent(nullptr, true);
}

void ParentOnCollision::OnDisable() {
  for (engine::GameObject* rider : parented_.Alive()) {
    if (rider->transform().parent() == &transform()) rider->transform().SetParent(nullptr, true);
  }
  parented_.Clear();
}

}  // namespace game
