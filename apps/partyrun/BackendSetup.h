#pragma once

#include <memory>
#include <string>

namespace engine {
class App;
class Log;
}  // namespace engine
namespace backend {
class EmbeddedServer;
}

namespace partyrun {

// The App's way to the backend: the client pointed at the configured base address, or, with none
// configured, at a backend this program starts in-process on loopback (SQLite in the user's data
// folder). Keeps that backend running until it is destroyed, so it must outlive the App's use of
// the client.
class BackendSetup {
 public:
  BackendSetup();
  ~BackendSetup();
  BackendSetup(const BackendSetup&) = delete;
  BackendSetup& operator=(const BackendSetup&) = delete;

  // Adds the App's backend client. An embedded backend that fails to start is logged, not thrown:
  // every request then fails as unreachable, and each caller handles that as its own failure.
  void AddClient(engine::App& app);
  // Where the client sends its requests; empty before AddClient.
  const std::string& BaseUrl() const { return baseUrl_; }
  bool Embedded() const { return embedded_ != nullptr; }

 private:
  std::unique_ptr<engine::Log> embeddedLog_;
  std::unique_ptr<backend::EmbeddedServer> embedded_;
  std::string baseUrl_;
};

}  // namespace partyrun
