#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpResponse.h"

namespace game {

// The common handling of a backend reply. A failed request (transport failure or status >= 400)
// logs "Error: " and the transport's text and gives nothing. Otherwise it logs "Get request
// complete! Response Code: " (or "Post …") with the status and "Response Text: " with the body
// (at `textLevel`), and gives the body parsed as a JSON object; a body that is not one gives
// nothing after those lines.
std::optional<nlohmann::json> HandleReply(engine::Log& log, engine::HttpMethod method,
                                          const engine::HttpResponse& response,
                                          engine::LogLevel textLevel = engine::LogLevel::Info);

// Reads a reply field by name: a missing key, or one of another type, leaves the default.
template <typename T>
void ReadField(const nlohmann::json& object, const char* key, T& field) {
  if (!object.is_object()) return;
  auto found = object.find(key);
  if (found == object.end()) return;
  const nlohmann::json& value = *found;
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) field = value.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_integer()) field = value.get<T>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (value.is_number()) field = value.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) field = value.get<std::string>();
  } else {
    // A nested record reads itself the same way.
    field = T::FromJson(value);
  }
}

// The envelope every reply record carries.
struct BackendResponse {
  bool success = false;
  std::string message;

  static BackendResponse FromJson(const nlohmann::json& object) {
    BackendResponse record;
    ReadField(object, "success", record.success);
    ReadField(object, "message", record.message);
    return record;
  }
};

}  // namespace game
