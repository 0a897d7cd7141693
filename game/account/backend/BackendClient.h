#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/http/HttpClient.h"
#include "game/account/backend/BackendConfig.h"

namespace engine {
class App;
}  // namespace engine

namespace game {

// The App's one way to the backend: one HTTP client (and so one cookie jar) for every request of
// the run, paths appended to a base address, polled at the start of every frame so a routine
// that co_awaits a request resumes on a later frame. Which backend that is (a configured one or
// one the program runs in-process) is the program's choice: it adds the client with the address.
// With no base address every request fails at once as unreachable.
class BackendClient : public engine::AppService {
 public:
  // The App's client; made on first use from the settings' base address unless the program
  // added one.
  static BackendClient& Of(engine::App& app);

  explicit BackendClient(BackendConfig config);
  ~BackendClient() override;

  // GET without a body; POST with a form, fields in the given order.
  engine::HttpHandle Get(const std::string& path, engine::HttpHeaders headers = {});
  engine::HttpHandle PostForm(const std::string& path,
                              std::vector<std::pair<std::string, std::string>> fields,
                              engine::HttpHeaders headers = {});
  engine::HttpHandle Download(const std::string& url, const std::string& file);

  const std::string& BaseUrl() const { return baseUrl_; }
  std::string Url(const std::string& path) const { return baseUrl_ + path; }
  const BackendConfig& Config() const { return config_; }
  engine::HttpClient& Http() { return http_; }

  void OnFrameStart() override { http_.Poll(); }

 private:
  // Port 0 cannot be connected to: requests fail at once with a transport error.
  static constexpr const char* kUnreachable = "http://127.0.0.1:0";

  BackendConfig config_;
  engine::HttpClient http_;
  std::string baseUrl_;
};

}  // namespace game
