#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

// A cpp-httplib server on a free loopback port, run on its own thread; tests script its
// handlers before Start(). Header only: a test program that uses it links partyrun_httplib.
class ScriptedServer {
 public:
  ScriptedServer() : server_(std::make_unique<httplib::Server>()) {}
  // HTTPS with the given certificate and key files.
  ScriptedServer(const char* certFile, const char* keyFile)
      : server_(std::make_unique<httplib::SSLServer>(certFile, keyFile)) {}
  ~ScriptedServer() { Stop(); }

  httplib::Server& Http() { return *server_; }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The socket listens once bound, so requests made before the thread runs wait in its queue.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is a no-op until the loop runs, so Stop() right after Start() must wait for it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace testing_support
