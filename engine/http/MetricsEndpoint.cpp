/*
 * Serves a health check and a metrics page over HTTP from a background thread. Start() registers
 * the routes and binds on the caller's thread, so a bind failure can be returned directly, and
 * only then starts the listening thread. Requests run on a pool of two workers, so both callbacks
 * may run at once and beside the owner's code.
 */
#include "engine/http/MetricsEndpoint.h"

#include <httplib.h>

#include "engine/core/MetricsText.h"

namespace engine {

MetricsEndpoint::MetricsEndpoint(engine::Log& log, Options options, Health health, Page metrics)
    : log_(log),
      options_(std::move(options)),
      health_(std::move(health)),
      metrics_(std::move(metrics)) {}

MetricsEndpoint::~MetricsEndpoint() {
  Stop();
}

bool MetricsEndpoint::Start() {
  // A switched-off endpoint counts as success and creates no server, so Stop() has nothing to do.
  if (options_.port < 0) return true;
  server_ = std::make_unique<httplib::Server>();
  // Two threads: a scraper and a health probe at once is all this address ever sees.
  server_->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(2).release(); };
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  server_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    std::string reason;
    if (health_(reason)) {
      res.set_content("ok\n", "text/plain");
      return;
    }
    res.status = 503;
    res.set_content(reason + "\n", "text/plain");
  });
  server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_(), engine::MetricsText::kContentType);
  });
  // Both ways of binding end in one number: the port really in use, or -1 on failure.
  port_ = options_.port == 0 ? server_->bind_to_any_port(options_.bind)
          : server_->bind_to_port(options_.bind, options_.port) ? options_.port
                                                                : -1;
  if (port_ <= 0) {
    log_.Error("metrics endpoint not started: cannot listen on " + options_.bind + ":" +
               std::to_string(options_.port));
    server_.reset();
    port_ = 0;
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop that came before the listening loop began would be lost and leave Stop() waiting.
  while (!server_->is_running()) std::this_thread::yield();
  log_.Info("metrics and health on http://" + options_.bind + ":" + std::to_string(port_));
  return true;
}

void MetricsEndpoint::Stop() {
  if (!server_) return;
  server_->stop();
  // The thread uses the server until its loop returns, so it must be joined before the server is
  // destroyed.
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace engine
