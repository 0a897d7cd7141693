/*
 * Sets up the HTTP or HTTPS server, with its limits, error replies, logging and metrics, and
 * controls its life. The constructor installs all handlers, Bind then takes the port, and Run
 * serves until Stop is called. The handlers hold a pointer to this object and use its options and
 * log, so it must stay in place while the server runs. For a request, the pre-routing hook starts
 * the timing and the logger ends it once the reply is done.
 */
#include "backend/http/HttpServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <stdexcept>

#include "backend/http/JsonReply.h"
#include "backend/http/Text.h"

namespace backend {
namespace {

// Two empty paths give plain HTTP, two set paths give HTTPS, and one alone throws, so a
// half-filled setting cannot fall back to plain HTTP.
std::unique_ptr<httplib::Server> MakeServer(const HttpServer::Options& options) {
  if (options.certFile.empty() != options.keyFile.empty()) {
    throw std::runtime_error("HTTPS needs both a certificate file and a key file");
  }
  if (options.certFile.empty()) return std::make_unique<httplib::Server>();
  auto server =
      std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
  // The library's constructor does not throw for a bad certificate or key; it reports the failure
  // only here.
  if (!server->is_valid()) {
    throw std::runtime_error("cannot load the HTTPS certificate " + options.certFile +
                             " or its key");
  }
  return server;
}

const char* ReasonText(int status) {
  switch (status) {
    case 400:
      return "Bad request";
    case 404:
      return "Not found";
    case 405:
      return "Method not allowed";
    case 413:
      return "Request body too large";
    case 414:
      return "Request line too long";
    case 431:
      return "Request headers too large";
    default:
      // Covers the rest by class: 503 gives "Internal error", 403 gives "Request refused".
      return status >= 500 ? "Internal error" : "Request refused";
  }
}

}  // namespace

HttpServer::HttpServer(Options options, ServiceLog& log)
    : options_(std::move(options)),
      log_(log),
      https_(!options_.certFile.empty()),
      server_(MakeServer(options_)) {
  // A pool with no threads would never serve a request, so 0 becomes 1.
  size_t threads = options_.threads == 0 ? 1 : options_.threads;
  // The library takes ownership of the pool it is handed.
  server_->new_task_queue = [threads] {
    return std::make_unique<httplib::ThreadPool>(threads).release();
  };
  // The library writes headers and body separately; with Nagle's algorithm the second write waits
  // for the client's delayed ACK, about 40 ms per reply.
  server_->set_tcp_nodelay(true);
  // This callback replaces the library's default one, so the defaults are applied by hand. It runs
  // while the socket is being made, which is how Bind later has the descriptor for its second
  // listen call.
  server_->set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listenSocket_ = sock;
  });
  server_->set_payload_max_length(options_.maxBodyBytes);
  server_->set_read_timeout(options_.readTimeoutSeconds, 0);
  server_->set_write_timeout(options_.readTimeoutSeconds, 0);
  // Seconds an idle kept-alive connection may wait for its next request; it occupies a pool thread
  // meanwhile.
  server_->set_keep_alive_timeout(5);
  server_->set_default_headers(
      {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for every error status, including those a route set itself. A
        // reply that already has a body is left as it is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        JsonReply(res, false, ReasonText(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_->set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        // Kept when the thrown object is not a std::exception, as there is no message to read.
        std::string what = "unknown exception";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        // The exception's text goes to the log only; the client gets a fixed message.
        log_.Error("request " + EscapeForLog(req.method) + " " + EscapeForLog(req.path) +
                   " failed: " + EscapeForLog(what));
        res.status = 500;
        JsonReply(res, false, "Internal error");
      });
  if (options_.metrics) {
    server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      options_.metrics->Begin();
      // Unhandled lets routing go on; Handled would end the request here.
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    // Pairs with Begin in the pre-routing hook; both run on the request's thread, which the
    // metrics rely on.
    if (options_.metrics) options_.metrics->End(req.method, req.path, res.status);
    // The query, cookies and body are left out: they may carry tokens or passwords.
    log_.Info(EscapeForLog(req.remote_addr) + " \"" + EscapeForLog(req.method) + " " +
              EscapeForLog(req.path) + "\" " + std::to_string(res.status) + " " +
              std::to_string(res.body.size()));
  });
}

HttpServer::~HttpServer() {
  Stop();
}

int HttpServer::Bind() {
  // Either way of binding ends in a port number or -1. With port 0 the system picks one, and the
  // caller learns it from the return value.
  int port = options_.port == 0 ? server_->bind_to_any_port(options_.bind)
             : server_->bind_to_port(options_.bind, options_.port) ? options_.port
                                                                   : -1;
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + options_.bind + ":" +
                             std::to_string(options_.port));
  }
  // Listening again on the bound socket only raises its queue of connections to accept.
  if (listenSocket_ >= 0 && options_.listenBacklog > 0 &&
      ::listen(listenSocket_, options_.listenBacklog) != 0) {
    log_.Warning("cannot raise the listen backlog; bursts of connections may be reset");
  }
  return port;
}

void HttpServer::Run() {
  // Serves on the socket Bind made, so Bind must have succeeded first.
  server_->listen_after_bind();
}

void HttpServer::Stop() {
  server_->stop();
}

bool HttpServer::IsRunning() const {
  return server_->is_running();
}

bool HttpServer::IsSecure(const httplib::Request& request) const {
  if (https_) return true;
  // The header counts only when the option is on, because a client can send it too. The match is
  // exact: "HTTPS" or "https,http" is not secure.
  return options_.trustForwardedProto && request.get_header_value("X-Forwarded-Proto") == "https";
}

}  // namespace backend
