#pragma once

#include <memory>
#include <string>

#include "backend/http/HttpMetrics.h"
#include "backend/http/ServiceLog.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace backend {

// cpp-httplib with the service's limits: a thread pool of a set size, a cap on body size
// (the library caps a header line at 8 KiB itself), read and write time-outs so a slow client
// cannot hold a thread, an access log line per request, JSON bodies for the library's own
// error replies, and a 500 for a handler that throws. Stop() lets requests in flight finish.
class HttpServer {
 public:
  struct Options {
    std::string bind = "0.0.0.0";
    int port = 8080;  // 0: any free port
    size_t threads = 8;
    size_t maxBodyBytes = 64 * 1024;
    int readTimeoutSeconds = 10;
    std::string certFile;  // with keyFile: serve HTTPS
    std::string keyFile;
    // Behind a TLS-terminating proxy: believe its X-Forwarded-Proto header.
    bool trustForwardedProto = false;
    HttpMetrics* metrics = nullptr;  // counts every request when set
    // Connections the kernel holds for accepting; the library's own 5 resets a burst of
    // clients that arrive together (server.listenBacklog).
    int listenBacklog = 1024;
  };

  HttpServer(Options options, ServiceLog& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  httplib::Server& Routes() { return *server_; }

  // Binds and listens; returns the port. Throws std::runtime_error when it cannot.
  int Bind();
  // Serves until Stop(); returns after the requests in flight have finished.
  void Run();
  void Stop();
  bool IsRunning() const;

  bool IsHttps() const { return https_; }
  // Whether the client reached us over HTTPS (directly or through a trusted proxy).
  bool IsSecure(const httplib::Request& request) const;

 private:
  Options options_;
  ServiceLog& log_;
  bool https_ = false;
  std::unique_ptr<httplib::Server> server_;
  int listenSocket_ = -1;  // the socket the library made, seen as it set its options
};

}  // namespace backend
