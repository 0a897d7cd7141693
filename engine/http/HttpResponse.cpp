/*
 * Finds reply headers by name, keeping repeated ones apart or joining them.
 */
#include "engine/http/HttpResponse.h"

#include <strings.h>

namespace engine {

std::vector<std::string> HttpResponse::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    // The sizes must match first, since a comparison limited to the name's length would accept
    // "Content-Type" for "Content".
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      values.push_back(value);
    }
  }
  return values;
}

std::string HttpResponse::Header(std::string_view name) const {
  std::string joined;
  for (const auto& value : HeaderValues(name)) {
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

}  // namespace engine
