/*
 * Turns a finished HTTP response into a JSON object or nothing, logging the outcome on the way.
 */
#include "game/account/backend/BackendReply.h"

namespace game {

std::optional<nlohmann::json> HandleReply(engine::Log& log, engine::HttpMethod method,
                                          const engine::HttpResponse& response,
                                          engine::LogLevel textLevel) {
  if (response.Failed()) {
    log.Error("Error: " + response.error);
    return std::nullopt;
  }
  const char* kind = method == engine::HttpMethod::Post ? "Post" : "Get";
  log.Info(std::string(kind) +
           " request complete! Response Code: " + std::to_string(response.status));
  log.Write(textLevel, "Response Text: " + response.body);
  // With exceptions switched off, malformed text gives a discarded value instead of a throw. Valid
  // JSON such as [1,2] is turned away as well, because ReadField looks keys up in an object.
  nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

}  // namespace game
