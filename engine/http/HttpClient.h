#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "engine/http/HttpHandle.h"
#include "engine/http/HttpRequest.h"

namespace engine {

// One HTTP client per App, on libcurl's multi interface. Nothing here blocks: the owner calls
// Poll() once per frame and finished requests complete their handles there. All requests of
// one client share one in-memory cookie jar, so a cookie set by one reply goes with every later
// request it matches. Certificates are checked on HTTPS; caFile adds a trust anchor for a
// self-hosted backend. No request has a time-out: it ends when the transport reports.
class HttpClient {
 public:
  struct Options {
    std::string caFile;  // empty: the system's trust store only
    std::string userAgent = "partyrun";
  };

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();  // requests still in flight end as transport failures
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpHandle Send(HttpRequest request);
  HttpHandle Get(std::string url, HttpHeaders headers = {});
  HttpHandle PostForm(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                      HttpHeaders headers = {});
  HttpHandle Head(std::string url, HttpHeaders headers = {});
  HttpHandle Download(std::string url, std::string path, HttpHeaders headers = {});

  // Moves every transfer on as far as it goes without waiting, then completes finished ones.
  void Poll();
  // Sleeps until a transfer has something to do or the time is up. For tools and tests that
  // have no frame loop; a game frame never calls it.
  void Wait(std::chrono::milliseconds timeout);
  size_t InFlight() const { return transfers_.size(); }
  // Empties the cookie jar: later requests carry no cookie an earlier reply set (a logout).
  void ClearCookies();

  // Internal; public only so the libcurl callbacks can reach it.
  struct Transfer;

 private:
  struct Curl;

  void Finish(void* easy, int code);

  Options options_;
  std::unique_ptr<Curl> curl_;
  std::map<void*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace engine
