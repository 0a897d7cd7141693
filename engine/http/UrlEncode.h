#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Percent-encoding as application/x-www-form-urlencoded wants it: unreserved characters
// stay, a blank becomes "+", every other byte becomes %XX.
std::string FormEncode(std::string_view text);
// Fields in the given order, joined with "&".
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);
// Percent-encodes one path segment (a map name appended to a path), "/" included.
std::string PathSegmentEncode(std::string_view text);

}  // namespace engine
