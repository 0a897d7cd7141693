#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// The nickname that identifies a character in the match lists. It comes with the character's
// instantiation data, so every peer knows it as soon as the copy exists; a bot's is set when the
// master hands the bot names out.
class NameTag : public engine::Component {
 public:
  void Awake() override;
  void DescribeFields(engine::Fields& f) override { f("text", text); }

  std::string text;
};

// The nickname on a character's name tag; "" when it has none.
const std::string& NicknameOf(const engine::GameObject& character);

}  // namespace game
