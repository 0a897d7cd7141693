#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace httplib {
struct Response;
}

namespace backend {

// Every reply is a JSON object with `success` and `message`; `extra` adds fields.
void JsonReply(httplib::Response& response, bool success, std::string_view message,
               nlohmann::json extra = nlohmann::json::object());
// A refusal: status 200 with `success` false, as the game reads it.
inline void Refuse(httplib::Response& response, std::string_view message) {
  JsonReply(response, false, message);
}

}  // namespace backend
