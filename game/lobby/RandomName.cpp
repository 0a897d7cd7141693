/*
 * Turns a random-name service reply into a nickname in two steps: FromReply digs the raw name out
 * of the JSON, and Clean makes it displayable and adds a random suffix. Both return nothing when
 * no usable name remains, so the caller has to handle that case.
 */
#include "game/lobby/RandomName.h"

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"

namespace game {

std::optional<std::string> RandomName::FromReply(std::string_view body) {
  // With exceptions turned off, malformed text yields a discarded value, which fails the is_object
  // test below.
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (!reply.is_object()) return std::nullopt;
  auto results = reply.find("results");
  if (results == reply.end() || !results->is_array() || results->empty()) return std::nullopt;
  const auto& first = (*results)[0];
  if (!first.is_object() || !first.contains("name") || !first["name"].is_object()) {
    return std::nullopt;
  }
  const auto& name = first["name"];
  auto text = [&name](const char* key) {
    auto it = name.find(key);
    return it != name.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string whole = text("first") + " " + text("last");
  // Both parts were missing or empty. With just one present a stray space stays at one end, which
  // Clean trims.
  if (whole == " ") return std::nullopt;
  return whole;
}

std::optional<std::string> RandomName::Clean(std::string_view name, engine::Random& random) {
  std::string plain;
  bool inTag = false;
  for (char c : name) {
    // The opening test comes before the append and the closing test after it, so both brackets go
    // with the tag: "<b>Al</b>" becomes "Al". An unclosed "<" drops the rest of the name.
    if (c == '<') inTag = true;
    if (!inTag && static_cast<unsigned char>(c) >= 0x20) plain += c;
    if (c == '>') inTag = false;
  }
  size_t begin = plain.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  plain = plain.substr(begin, plain.find_last_not_of(' ') - begin + 1);
  // The cap counts bytes, not characters.
  if (plain.size() > kMaxLength) {
    plain.resize(kMaxLength);
    // Never cut a UTF-8 character in two.
    while (!plain.empty() && (static_cast<unsigned char>(plain.back()) & 0xC0) == 0x80) {
      plain.pop_back();
    }
    // The loop above has removed the bytes that followed this lead byte, and alone it would be
    // invalid UTF-8.
    if (!plain.empty() && static_cast<unsigned char>(plain.back()) >= 0xC0) plain.pop_back();
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  }
  bool letter = false;
  for (char c : plain) letter = letter || std::isalnum(static_cast<unsigned char>(c)) || c < 0;
  if (!letter) return std::nullopt;
  char suffix[8];
  // Zero padding keeps the suffix at five characters, so a draw of 7 gives "#0007".
  std::snprintf(suffix, sizeof suffix, "#%04d", random.Range(0, 10000));
  return plain + suffix;
}

}  // namespace game
