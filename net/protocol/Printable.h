#pragma once

#include <string>
#include <string_view>

namespace net {

// Text from a peer on its way into a log line: control characters (C0, DEL and the C1 range
// encoded in UTF-8) and the backslash come out as escapes, so a peer cannot start a line of its
// own or drive a terminal. Longer text is cut at maxBytes with "...".
std::string Printable(std::string_view text, size_t maxBytes = 256);

// True when the text holds a character Printable would escape (other than the backslash).
bool HasControlCharacters(std::string_view text);

}  // namespace net
