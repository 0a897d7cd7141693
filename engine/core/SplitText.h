#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The pieces of `text` between separators, empty pieces kept: "a,,b" gives "a", "" and "b", and
// an empty text one empty piece.
inline std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t found = text.find(separator, start);
    pieces.emplace_back(
        text.substr(start, found == std::string_view::npos ? found : found - start));
    if (found == std::string_view::npos) return pieces;
    start = found + 1;
  }
}

}  // namespace engine
