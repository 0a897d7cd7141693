#include "backend/http/JsonReply.h"

#include <httplib.h>

namespace backend {

void JsonReply(httplib::Response& response, bool success, std::string_view message,
               nlohmann::json extra) {
  nlohmann::json body = std::move(extra);
  body["success"] = success;
  body["message"] = message;
  // Replacing bad UTF-8 keeps a reply from failing on text that slipped past validation.
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

}  // namespace backend
