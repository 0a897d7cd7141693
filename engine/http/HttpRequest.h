#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/http/HttpResponse.h"

namespace engine {

enum class HttpMethod { Get, Post, Head };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  HttpHeaders headers;
  // POST only: sent as application/x-www-form-urlencoded, fields in this order.
  std::vector<std::pair<std::string, std::string>> form;
  // When set, the body goes to this file (written under a temporary name, renamed when
  // complete) instead of HttpResponse::body.
  std::string downloadPath;
};

}  // namespace engine
