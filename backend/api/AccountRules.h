#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend {

// What a new account's fields must be. Each check answers the player's complaint, or nothing
// when the text passes.
class AccountRules {
 public:
  static constexpr size_t kMinNameLength = 3;
  static constexpr size_t kMaxNameLength = 20;
  static constexpr size_t kMinPasswordLength = 8;  // characters, not bytes
  static constexpr size_t kMaxPasswordLength = 128;
  static constexpr size_t kMaxEmailLength = 254;

  // Letters, digits, "_", "-" and "." (ASCII), starting with a letter or digit: nothing that a
  // rich-text label could read as a tag, no look-alike letters of other scripts.
  static std::optional<std::string> CheckUsername(std::string_view name);
  // local@domain.tld in printable ASCII: a dot-separated domain of letters, digits and "-".
  static std::optional<std::string> CheckEmail(std::string_view email);
  static std::optional<std::string> CheckPassword(std::string_view password);
  static bool LooksLikeEmail(std::string_view email) { return !CheckEmail(email); }
};

}  // namespace backend
