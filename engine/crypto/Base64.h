#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// Standard Base64: the alphabet with "+" and "/", "=" padding, no line breaks.
class Base64 {
 public:
  static std::string Encode(std::string_view bytes);
  // Strict: empty optional for a length that is not a multiple of 4, a character outside the
  // alphabet, padding anywhere but the end, or non-zero bits under the padding.
  static std::optional<std::string> Decode(std::string_view text);
};

}  // namespace engine::crypto
