#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "backend/Service.h"

namespace backend {

// The service inside the game's process, on 127.0.0.1 and a free port, served from its own
// threads; the game points its backend address at BaseUrl(). Stops when destroyed.
class EmbeddedServer {
 public:
  struct Options {
    std::string database;  // a SQLite file path (the user's data folder) or a postgres:// URL
    ServiceSettings settings;
    engine::Log* log = nullptr;
    std::function<int64_t()> clock;
  };

  explicit EmbeddedServer(Options options);  // throws as Service does
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  const std::string& BaseUrl() const { return baseUrl_; }
  int Port() const { return port_; }
  Service& GetService() { return *service_; }

 private:
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::atomic<bool> finished_ = false;
  int port_ = 0;
  std::string baseUrl_;
};

}  // namespace backend
