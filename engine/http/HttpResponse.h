#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  // True when the transport failed (no connection, name not found, connection broken, a file
  // that could not be written); `error` then holds the transport's text and `status` is 0.
  bool transportFailed = false;
  long status = 0;
  HttpHeaders headers;  // in arrival order, names as sent
  std::string body;     // empty for HEAD and for downloads to a file
  std::string error;    // transport error, or "HTTP/1.1 404 Not Found"-style text for a status

  // The backend conventions call a request failed on a transport failure or a status >= 400.
  bool Failed() const { return transportFailed || status >= 400; }
  // Values of every header with this name (compared without regard to case), in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  // The values joined with ", ", or the empty text when there is no such header.
  std::string Header(std::string_view name) const;
};

}  // namespace engine
