/*
 * Checks the fields of a new account and answers with the first complaint that applies. The checks
 * work on ASCII bytes, except for the password, which is measured in Unicode characters.
 */
#include "backend/api/AccountRules.h"

#include "backend/http/Text.h"

namespace backend {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLocalPartCharacter(char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+/=?^_`{|}~.-";
  return IsAsciiLetter(c) || IsDigit(c) || kSpecials.find(c) != std::string_view::npos;
}

bool IsDomainLabel(std::string_view label) {
  // 63 characters is the DNS limit for one label. The empty test must come first, as front() and
  // back() need a character.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
    return false;
  }
  for (char c : label) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '-') return false;
  }
  return true;
}

size_t CodePoints(std::string_view text) {
  size_t count = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is C3 A9, and only C3
  // counts, giving 1. Right only for valid UTF-8.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::optional<std::string> AccountRules::CheckUsername(std::string_view name) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
    return "The user name must be " + std::to_string(kMinNameLength) + " to " +
           std::to_string(kMaxNameLength) + " characters long";
  }
  for (char c : name) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '-' && c != '.') {
      return "The user name may hold only letters, digits, \"_\", \"-\" and \".\"";
    }
  }
  // The length check above guarantees a first character.
  if (!IsAsciiLetter(name.front()) && !IsDigit(name.front())) {
    return "The user name must start with a letter or a digit";
  }
  return std::nullopt;
}

std::optional<std::string> AccountRules::CheckEmail(std::string_view email) {
  const std::string complaint = "The e-mail address is not valid";
  if (email.empty() || email.size() > kMaxEmailLength) return complaint;
  size_t at = email.rfind('@');
  if (at == std::string_view::npos || at == 0 || at > 64) return complaint;
  std::string_view local = email.substr(0, at);
  std::string_view domain = email.substr(at + 1);
  for (char c : local) {
    if (!IsLocalPartCharacter(c)) return complaint;
  }
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return complaint;
  }
  size_t labels = 0;
  size_t start = 0;
  // "<=" lets a trailing dot yield an empty last label, which is refused: "a." gives "a", then "".
  // "a.b" counts two labels and stops at start 4.
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) dot = domain.size();
    if (!IsDomainLabel(domain.substr(start, dot - start))) return complaint;
    ++labels;
    start = dot + 1;
  }
  if (labels < 2) return complaint;
  return std::nullopt;
}

std::optional<std::string> AccountRules::CheckPassword(std::string_view password) {
  // Validity is tested first because the count means nothing for broken UTF-8.
  if (!IsValidUtf8(password) || CodePoints(password) < kMinPasswordLength) {
    return "The password must be at least " + std::to_string(kMinPasswordLength) +
           " characters long";
  }
  if (CodePoints(password) > kMaxPasswordLength) {
    return "The password must be at most " + std::to_string(kMaxPasswordLength) +
           " characters long";
  }
  return std::nullopt;
}

}  // namespace backend
