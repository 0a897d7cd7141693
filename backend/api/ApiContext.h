#pragma once

#include <cstdint>
#include <functional>

#include "backend/api/ServiceSettings.h"
#include "backend/http/HttpServer.h"
#include "backend/http/PasswordHasher.h"
#include "backend/http/ServiceLog.h"
#include "backend/http/Sessions.h"
#include "backend/mail/SmtpMailer.h"
#include "backend/store/Store.h"

namespace httplib {
class Server;
}

namespace backend {

// What every area's handlers share. Lives as long as the service.
struct ApiContext {
  Store& store;
  Sessions& sessions;
  const ServiceSettings& settings;
  ServiceLog& log;
  const HttpServer& server;
  std::function<int64_t()> now;  // Unix seconds
  const PasswordHasher& hasher;
  const SmtpMailer& mailer;
  std::string selfUrl = {};  // the address the service listens on, once bound
};

void RegisterGameSettingApi(httplib::Server& routes, ApiContext& context);
void RegisterMatchApi(httplib::Server& routes, ApiContext& context);
void RegisterAccountApi(httplib::Server& routes, ApiContext& context);
void RegisterProfileApi(httplib::Server& routes, ApiContext& context);
void RegisterShopApi(httplib::Server& routes, ApiContext& context);
void RegisterPasswordResetPage(httplib::Server& routes, ApiContext& context);

}  // namespace backend
