#include <httplib.h>

#include <charconv>

#include "backend/api/ApiContext.h"
#include "backend/api/SeedCheck.h"
#include "backend/http/Form.h"
#include "backend/http/JsonReply.h"
#include "backend/http/Text.h"

namespace backend {
namespace {

constexpr int64_t kMaxResult = 1000000;

// The form of a writing request, refused (with the reply already written) when it is
// malformed or carries a field the endpoint does not take.
std::optional<Form> ReadForm(const httplib::Request& req, httplib::Response& res,
                             std::initializer_list<std::string_view> allowed) {
  std::string error;
  auto form = Form::Parse(req.body, error);
  if (!form) {
    Refuse(res, error);
    return std::nullopt;
  }
  if (const std::string* unknown = form->Unknown(allowed)) {
    Refuse(res, "Unknown field: " + *unknown);
    return std::nullopt;
  }
  return form;
}

// A map name from the path or a form: valid text naming a map of the catalogue.
bool KnownMap(const ApiContext& context, const std::string& name, httplib::Response& res) {
  if (!IsValidUtf8(name) || HasControlCharacter(name)) {
    Refuse(res, "Invalid map name");
    return false;
  }
  if (!context.settings.maps.contains(name)) {
    Refuse(res, "Unknown map");
    return false;
  }
  return true;
}

std::optional<int64_t> SignedInUser(ApiContext& context, const httplib::Request& req,
                                    httplib::Response& res) {
  auto user = context.sessions.Resolve(req, context.now());
  if (!user) Refuse(res, "Not signed in");
  return user;
}

// n of /api/user/finishmap/n: decimal digits only, so no sign, blank or fraction.
std::optional<int64_t> ParseResult(const std::string& text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > kMaxResult) return std::nullopt;
  return value;
}

void FinishMap(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  auto result = ParseResult(req.matches[1]);
  if (!result) return Refuse(res, "Invalid result");
  auto form = ReadForm(req, res, {"map_name"});
  if (!form) return;
  const std::string* mapName = form->Find("map_name");
  if (!mapName) return Refuse(res, "Missing map_name");
  if (!KnownMap(context, *mapName, res)) return;
  auto user = SignedInUser(context, req, res);
  if (!user) return;
  context.store.MapReports().RecordFinish(*user, *mapName, *result, context.now());
  JsonReply(res, true, "Result recorded");
}

void PlayMap(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string mapName = req.matches[1];
  if (!KnownMap(context, mapName, res)) return;
  auto form = ReadForm(req, res, {"map_name"});
  if (!form) return;
  const std::string* field = form->Find("map_name");
  if (field && *field != mapName) return Refuse(res, "map_name differs from the path");
  auto user = SignedInUser(context, req, res);
  if (!user) return;
  context.store.MapReports().RecordPlay(*user, mapName, context.now());
  JsonReply(res, true, "Map play recorded");
}

void PlayTime(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  if (!req.params.empty()) return Refuse(res, "Unknown field: " + req.params.begin()->first);
  int64_t now = context.now();
  auto account = context.sessions.ResolveUser(req, now);
  if (!account) return Refuse(res, "Not signed in");
  SeedCheck check(context.settings.seedSeparator, context.settings.seedWindowSeconds);
  auto outcome = check.Check(req.get_header_value("seed"), account->username, now);
  if (outcome != SeedCheck::Outcome::Ok) return Refuse(res, SeedCheck::Describe(outcome));
  if (!context.store.PlayTime().RecordMinute(account->id, now,
                                             context.settings.playTimeIntervalSeconds)) {
    return Refuse(res, "Play time already counted");
  }
  JsonReply(res, true, "Play time recorded");
}

}  // namespace

void RegisterMatchApi(httplib::Server& routes, ApiContext& context) {
  routes.Post(R"(/api/user/finishmap/(.*))",
              [&context](const httplib::Request& req, httplib::Response& res) {
                FinishMap(context, req, res);
              });
  routes.Post(R"(/api/user/playmap/(.*))",
              [&context](const httplib::Request& req, httplib::Response& res) {
                PlayMap(context, req, res);
              });
  routes.Get("/api/user/playtime", [&context](const httplib::Request& req, httplib::Response& res) {
    PlayTime(context, req, res);
  });
}

}  // namespace backend
