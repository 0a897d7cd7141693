/*
 * Builds the web service from its parts and runs them together. The constructor opens the store,
 * shares it among the parts and registers the routes. Bind then claims the ports, and Run starts
 * housekeeping before it enters the HTTP server's loop. Stop, called directly or by the
 * destructor, ends housekeeping, the server and the metrics endpoint.
 */
#include "backend/Service.h"

#include <chrono>
#include <stdexcept>

#include "backend/store/OpenStore.h"

namespace backend {
namespace {

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Service::Service(Options options) : options_(std::move(options)) {
  // Filled in before anything else is built, because the API context and housekeeping both take
  // their clock from options_.
  if (!options_.clock) options_.clock = SystemNow;
  engine::Log* log = options_.log;
  if (!log) {
    ownLog_ = std::make_unique<engine::Log>(engine::Log::Options{"backend", true, ""});
    log = ownLog_.get();
  }
  log_ = std::make_unique<ServiceLog>(*log);
  const ServiceSettings& settings = options_.settings;
  // One more than the HTTP thread count, so 8 threads pass 9 here; housekeeping uses the store
  // from a thread of its own as well.
  store_ = OpenStore(options_.database, settings.threads + 1);
  sessions_ = std::make_unique<Sessions>(*store_, settings.sessions);
  hasher_ = std::make_unique<PasswordHasher>(settings.accounts.passwordLimits);
  mailer_ = std::make_unique<SmtpMailer>(settings.mail);
  HttpServer::Options http;
  http.bind = options_.bind;
  http.port = options_.port;
  http.threads = settings.threads;
  http.maxBodyBytes = settings.maxBodyBytes;
  http.readTimeoutSeconds = settings.readTimeoutSeconds;
  http.certFile = options_.certFile;
  http.keyFile = options_.keyFile;
  http.trustForwardedProto = settings.trustForwardedProto;
  http.metrics = &metrics_;
  http.listenBacklog = settings.listenBacklog;
  server_ = std::make_unique<HttpServer>(http, *log_);
  // Both callbacks reach into this object, so store_ and metrics_ must stay declared before the
  // endpoint in order to outlive it.
  metricsEndpoint_ = std::make_unique<engine::MetricsEndpoint>(
      *log, engine::MetricsEndpoint::Options{settings.metricsBind, settings.metricsPort},
      [this](std::string& reason) { return Healthy(reason); },
      [this] { return metrics_.Text(store_->Pool()); });
  context_ = std::make_unique<ApiContext>(ApiContext{*store_, *sessions_, options_.settings, *log_,
                                                     *server_, options_.clock, *hasher_, *mailer_});
  RegisterGameSettingApi(server_->Routes(), *context_);
  RegisterMatchApi(server_->Routes(), *context_);
  RegisterAccountApi(server_->Routes(), *context_);
  RegisterProfileApi(server_->Routes(), *context_);
  RegisterShopApi(server_->Routes(), *context_);
  RegisterPasswordResetPage(server_->Routes(), *context_);
  housekeeping_ =
      std::make_unique<Housekeeping>(*store_, *log_, options_.clock, settings.housekeepingSeconds);
}

Service::~Service() {
  Stop();
}

bool Service::Healthy(std::string& reason) {
  try {
    // Only whether this throws matters; the version itself is dropped.
    store_->SchemaVersion();
    return true;
  } catch (const std::exception& e) {
    reason = std::string("database unreachable: ") + e.what();
    return false;
  }
}

int Service::Bind() {
  int port = server_->Bind();
  // Links in mails point here unless the settings name a public address.
  const std::string& bind = options_.bind;
  // A wildcard address is no use in a link, so it becomes loopback. An IPv6 address gets brackets
  // to keep its colons apart from the port's: "::1" becomes "[::1]". The test for "::" comes first
  // because it contains a colon too.
  std::string host = bind.empty() || bind == "0.0.0.0" || bind == "::" ? "127.0.0.1"
                     : bind.find(':') != std::string::npos             ? "[" + bind + "]"
                                                                       : bind;
  // Built from the port that was really bound, as options_.port may be 0.
  context_->selfUrl =
      std::string(IsHttps() ? "https://" : "http://") + host + ":" + std::to_string(port);
  if (!metricsEndpoint_->Start()) {
    throw std::runtime_error("cannot listen for health and metrics on " +
                             options_.settings.metricsBind + ":" +
                             std::to_string(options_.settings.metricsPort));
  }
  return port;
}

void Service::Run() {
  housekeeping_->Start();
  server_->Run();
}

void Service::Stop() {
  // Joins the housekeeping thread, so a purge in progress finishes before the HTTP server is told
  // to stop.
  housekeeping_->Stop();
  server_->Stop();
  metricsEndpoint_->Stop();
}

}  // namespace backend
