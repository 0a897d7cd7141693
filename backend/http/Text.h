#pragma once

#include <string>
#include <string_view>

namespace backend {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// True when the text has a control character (below U+0020, or U+007F).
bool HasControlCharacter(std::string_view text);
// Control characters as \xNN, so outside text cannot forge or break a log line.
std::string EscapeForLog(std::string_view text);

}  // namespace backend
