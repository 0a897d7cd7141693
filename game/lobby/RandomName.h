#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Random;
}

namespace game {

// Nicknames from the random-name service: the reply read, and the name made safe to show and
// to stand for a player in a room.
struct RandomName {
  static constexpr size_t kMaxLength = 16;  // before the suffix
  static constexpr const char* kUrlKey = "lobby.randomNameUrl";

  // "first last" of the reply's first result, or nothing (not JSON, no results, empty names).
  static std::optional<std::string> FromReply(std::string_view body);
  // Rich-text tags stripped, white space trimmed, capped at kMaxLength, then "#" and four drawn
  // digits so two players drawing the same person differ. Nothing when no letter is left.
  static std::optional<std::string> Clean(std::string_view name, engine::Random& random);
};

}  // namespace game
