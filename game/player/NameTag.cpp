/*
 * Takes a character's nickname from the first entry of its network instantiation data and lets
 * other code read it through NicknameOf.
 */
#include "game/player/NameTag.h"

#include "engine/core/GameObject.h"
#include "net/view/NetworkView.h"

namespace game {

void NameTag::Awake() {
  auto* view = GetComponent<net::NetworkView>();
  if (!view || view->InstantiationData().empty()) return;
  if (const auto* name = view->InstantiationData()[0].Get<std::string>()) text = *name;
}

const std::string& NicknameOf(const engine::GameObject& character) {
  // Static, so the returned reference stays valid when there is no tag.
  static const std::string kNone;
  auto* tag = character.GetComponent<NameTag>();
  return tag ? tag->text : kNone;
}

}  // namespace game
