/*
 * Copies the first instantiation value into text; without a view, any data or a string there, text
 * keeps its value.
 */
#include "game/match/NameTagStandIn.h"

#include "engine/core/GameObject.h"
#include "net/view/NetworkView.h"

namespace game {

void NameTagStandIn::Awake() {
  auto* view = GetComponent<net::NetworkView>();
  if (!view || view->InstantiationData().empty()) return;
  if (const auto* name = view->InstantiationData()[0].Get<std::string>()) text = *name;
}

}  // namespace game
