#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backend/Housekeeping.h"
#include "backend/api/ApiContext.h"
#include "backend/api/ServiceSettings.h"
#include "backend/http/HttpMetrics.h"
#include "backend/http/HttpServer.h"
#include "backend/http/ServiceLog.h"
#include "backend/http/Sessions.h"
#include "backend/store/Store.h"
#include "engine/http/MetricsEndpoint.h"

namespace backend {

// The game's web service: the store (migrated at start), sessions, and every area's routes on
// one HTTP server.
class Service {
 public:
  struct Options {
    std::string database;  // a SQLite file path or a postgres:// URL
    ServiceSettings settings;
    std::string bind = "0.0.0.0";
    int port = 8080;  // 0: any free port
    std::string certFile;
    std::string keyFile;
    std::function<int64_t()> clock;  // Unix seconds; empty: the system clock
    engine::Log* log = nullptr;      // empty: a log of its own on the console
  };

  // Opens the database and applies migrations; throws StoreError or std::runtime_error.
  explicit Service(Options options);
  ~Service();

  // Binds the service's port and the health and metrics endpoint; returns the service's port.
  int Bind();
  int MetricsPort() const { return metricsEndpoint_ ? metricsEndpoint_->Port() : 0; }
  void Run();  // returns after Stop() once requests in flight have finished
  void Stop();
  bool IsRunning() const { return server_->IsRunning(); }

  Store& GetStore() { return *store_; }
  Sessions& GetSessions() { return *sessions_; }
  Housekeeping& GetHousekeeping() { return *housekeeping_; }
  bool IsHttps() const { return server_->IsHttps(); }

 private:
  bool Healthy(std::string& reason);

  Options options_;
  std::unique_ptr<engine::Log> ownLog_;
  std::unique_ptr<ServiceLog> log_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Sessions> sessions_;
  std::unique_ptr<PasswordHasher> hasher_;
  std::unique_ptr<SmtpMailer> mailer_;
  HttpMetrics metrics_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<engine::MetricsEndpoint> metricsEndpoint_;
  std::unique_ptr<ApiContext> context_;
  std::unique_ptr<Housekeeping> housekeeping_;
};

}  // namespace backend
