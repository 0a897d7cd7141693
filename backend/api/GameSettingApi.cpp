#include <httplib.h>

#include "backend/api/ApiContext.h"
#include "backend/http/JsonReply.h"

namespace backend {

void RegisterGameSettingApi(httplib::Server& routes, ApiContext& context) {
  // Read once per request from settings that do not change while the service runs.
  routes.Get("/gamesetting", [&context](const httplib::Request&, httplib::Response& res) {
    const GameStatus& status = context.settings.gameStatus;
    JsonReply(res, true, "",
              {{"settings",
                {{"version", status.version},
                 {"server_status", status.serverStatus},
                 {"maintenance_message", status.maintenanceMessage}}}});
  });
}

}  // namespace backend
