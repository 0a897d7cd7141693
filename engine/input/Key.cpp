/*
 * Translates between Key values and lower-case names through one table indexed by the enum's
 * numeric value. Both directions read that table, so the name of a real key parses back to the
 * same key.
 */
#include "engine/input/Key.h"

#include <array>
#include <cctype>

namespace engine {

namespace {

// The order must match the Key enum entry for entry: a key inserted in only one of them shifts
// every later name.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> kNames = {
    "none",      "a",          "b",        "c",         "d",      "e",          "f",
    "g",         "h",          "i",        "j",         "k",      "l",          "m",
    "n",         "o",          "p",        "q",         "r",      "s",          "t",
    "u",         "v",          "w",        "x",         "y",      "z",          "0",
    "1",         "2",          "3",        "4",         "5",      "6",          "7",
    "8",         "9",          "space",    "return",    "escape", "backspace",  "tab",
    "delete",    "left",       "right",    "up",        "down",   "left shift", "right shift",
    "left ctrl", "right ctrl", "left alt", "right alt", "f1",     "f2",         "f3",
    "f4",        "f5",         "f6",       "f7",        "f8",     "f9",         "f10",
    "f11",       "f12",        "mouse 0",  "mouse 1",   "mouse 2"};

}  // namespace

std::string_view KeyName(Key key) {
  auto index = static_cast<size_t>(key);
  return index < kNames.size() ? kNames[index] : "none";
}

std::optional<Key> KeyFromName(std::string_view name) {
  std::string lower(name);
  // The unsigned char cast keeps negative char values away from tolower, where they are undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Starts at 1 so that "none" yields no key, just like an unknown name.
  for (size_t i = 1; i < kNames.size(); ++i) {
    if (kNames[i] == lower) return static_cast<Key>(i);
  }
  return std::nullopt;
}

}  // namespace engine
