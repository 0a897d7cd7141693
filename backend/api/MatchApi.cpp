/*
 * Takes the game's reports about maps, matches and play time, and pays match rewards. Each handler
 * checks its input first, then finds the signed-in user, and only then writes to the store, so a
 * refused request records nothing. The helpers write the refusal into the response themselves and
 * return empty or false, which tells the handler just to return. GameStart and GameEnd leave the
 * match records that PlayReward later claims against, and the play time and reward handlers also
 * demand a valid seed header.
 */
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
// A room holds at most this many players; a position in its match list is at most this.
constexpr int64_t kMaxPlayers = 20;

// The form of a writing request, refused (with the reply already written) when it is
// malformed or carries a field the endpoint does not take.
std::optional<Form> ReadForm(const httplib::Request& req, httplib::Response& res,
                             std::initializer_list<std::string_view> allowed) {
  // Does the work of ReadRequestForm but also sends the refusal, so a caller that gets nothing
  // back must return without writing a second reply.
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
  // Text that is broken or holds control characters is turned away before the catalogue lookup and
  // gets its own message.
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

// Gives only the user's id, for handlers that need no more; those that check a seed call
// ResolveUser because they need the user name too.
std::optional<int64_t> SignedInUser(ApiContext& context, const httplib::Request& req,
                                    httplib::Response& res) {
  auto user = context.sessions.Resolve(req, context.now());
  if (!user) Refuse(res, "Not signed in");
  return user;
}

// Decimal digits only, so no sign, blank or fraction, and at most `most`.
std::optional<int64_t> ParseCount(const std::string& text, int64_t most) {
  // Seven digits are enough for kMaxResult and far from overflowing int64_t, so the from_chars
  // result needs no check. Leading zeros count towards the length: "0000005" is 5, but one more
  // zero is refused.
  if (text.empty() || text.size() > 7) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > most) return std::nullopt;
  return value;
}

// n of /api/user/finishmap/n.
std::optional<int64_t> ParseResult(const std::string& text) {
  return ParseCount(text, kMaxResult);
}

// A required number field of a form, refused with "Missing x" or "Invalid x".
std::optional<int64_t> NumberField(const Form& form, const char* name, int64_t least, int64_t most,
                                   httplib::Response& res) {
  const std::string* text = form.Find(name);
  if (!text) {
    Refuse(res, std::string("Missing ") + name);
    return std::nullopt;
  }
  auto value = ParseCount(*text, most);
  // ParseCount has already applied the upper bound, so only the lower one is left to test here.
  if (!value || *value < least) {
    Refuse(res, std::string("Invalid ") + name);
    return std::nullopt;
  }
  return value;
}

// map_mode of a form: true for the custom word, false for "normal"; refused otherwise.
std::optional<bool> CustomMapMode(const Form& form, const char* customWord,
                                  httplib::Response& res) {
  const std::string* mode = form.Find("map_mode");
  if (!mode) {
    Refuse(res, "Missing map_mode");
    return std::nullopt;
  }
  // The accepted word differs by endpoint: GameStart passes "random" and PlayReward passes
  // "custom". Any other word is refused and not taken as "normal".
  if (*mode == customWord) return true;
  if (*mode == "normal") return false;
  Refuse(res, "Invalid map_mode");
  return std::nullopt;
}

// Ties the request to the account and the moment: the "seed" header is checked against the user
// name and `now`, within the window from the settings. The caller must therefore have resolved the
// account first.
bool SeedChecksOut(ApiContext& context, const httplib::Request& req, const UserRecord& account,
                   int64_t now, httplib::Response& res) {
  SeedCheck check(context.settings.seedSeparator, context.settings.seedWindowSeconds);
  auto outcome = check.Check(req.get_header_value("seed"), account.username, now);
  if (outcome == SeedCheck::Outcome::Ok) return true;
  Refuse(res, SeedCheck::Describe(outcome));
  return false;
}

void FinishMap(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  // The route's pattern also matches an empty tail, which ParseCount refuses.
  auto result = ParseResult(req.matches[1]);
  if (!result) return Refuse(res, "Invalid result");
  auto form = ReadForm(req, res, {"map_name"});
  if (!form) return;
  const std::string* mapName = form->Find("map_name");
  if (!mapName) return Refuse(res, "Missing map_name");
  if (!KnownMap(context, *mapName, res)) return;
  // The session is looked up last, so a malformed report is refused for its content whether or not
  // the client is signed in.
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
  // The path names the map and the field may be left out; when both are sent they must agree.
  // FinishMap has no map in its path and so requires the field.
  if (field && *field != mapName) return Refuse(res, "map_name differs from the path");
  auto user = SignedInUser(context, req, res);
  if (!user) return;
  context.store.MapReports().RecordPlay(*user, mapName, context.now());
  JsonReply(res, true, "Map play recorded");
}

void PlayTime(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  if (!req.params.empty()) return Refuse(res, "Unknown field: " + req.params.begin()->first);
  // Read once, so the session, the seed and the recorded minute are all judged at the same moment.
  int64_t now = context.now();
  auto account = context.sessions.ResolveUser(req, now);
  if (!account) return Refuse(res, "Not signed in");
  if (!SeedChecksOut(context, req, *account, now, res)) return;
  // The store decides whether enough time has passed since the last counted minute; a report that
  // comes too early is refused and not queued.
  if (!context.store.PlayTime().RecordMinute(account->id, now,
                                             context.settings.playTimeIntervalSeconds)) {
    return Refuse(res, "Play time already counted");
  }
  JsonReply(res, true, "Play time recorded");
}

// The match start report sends "random" for a match on the room's own map list.
void GameStart(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  auto form = ReadForm(req, res, {"players", "map_mode"});
  if (!form) return;
  // At least one player, the reporter, must be in the match.
  auto players = NumberField(*form, "players", 1, kMaxPlayers, res);
  if (!players) return;
  auto custom = CustomMapMode(*form, "random", res);
  if (!custom) return;
  auto user = SignedInUser(context, req, res);
  if (!user) return;
  context.store.Matches().RecordStart(*user, *players, *custom, context.now());
  JsonReply(res, true, "Match start recorded");
}

// Serves both the end and the cancel route, which differ only in the flag stored and the reply
// text.
void GameEnd(ApiContext& context, const httplib::Request& req, httplib::Response& res,
             bool canceled) {
  auto form = ReadForm(req, res, {"position"});
  if (!form) return;
  // Unlike a reward claim, a report may carry position 0, so the lower bound here is 0 and not 1.
  auto position = NumberField(*form, "position", 0, kMaxPlayers, res);
  if (!position) return;
  auto user = SignedInUser(context, req, res);
  if (!user) return;
  // The claim window is handed over with the end of the match, so the store can relate the report
  // to a later reward claim.
  context.store.Matches().RecordEnd(*user, *position, canceled, context.now(),
                                    context.settings.rewards.claimWindowSeconds);
  JsonReply(res, true, canceled ? "Match cancel recorded" : "Match end recorded");
}

nlohmann::json Golds(const ClaimResult& claim) {
  // The balances are sent as decimal strings and not as JSON numbers; a client that parses them
  // must expect text.
  return {{"golds_before", std::to_string(claim.goldsBefore)},
          {"golds_after", std::to_string(claim.goldsAfter)}};
}

void PlayReward(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  auto form = ReadForm(req, res, {"position", "map_mode"});
  if (!form) return;
  // Only the places that have a reward are accepted, so the upper bound comes from RewardRules and
  // not from kMaxPlayers.
  auto position = NumberField(*form, "position", 1, RewardRules::kPlaces, res);
  if (!position) return;
  auto custom = CustomMapMode(*form, "custom", res);
  if (!custom) return;
  int64_t now = context.now();
  auto account = context.sessions.ResolveUser(req, now);
  if (!account) return Refuse(res, "Not signed in");
  if (!SeedChecksOut(context, req, *account, now, res)) return;
  // The store settles in one call whether the claim is due and what it pays, so this handler does
  // not read a balance and write it back itself.
  ClaimResult claim = context.store.Matches().ClaimReward({account->id, *position, *custom},
                                                          context.settings.rewards, now);
  using Outcome = ClaimResult::Outcome;
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when an outcome is added; each one needs a reply.
  switch (claim.outcome) {
    case Outcome::Paid:
      return JsonReply(res, true, "Reward paid", Golds(claim));
    case Outcome::AlreadyPaid:
      // A claim sent again (a lost reply, a second press) shows what the match paid.
      return JsonReply(res, true, "Reward already paid", Golds(claim));
    case Outcome::NoStartedMatch:
      return Refuse(res, "No started match");
    case Outcome::InvalidPosition:
      return Refuse(res, "Invalid position");
    case Outcome::BalanceLimit:
      return Refuse(res, "Balance limit reached");
  }
}

}  // namespace

void RegisterMatchApi(httplib::Server& routes, ApiContext& context) {
  // The group in the pattern becomes req.matches[1] in the handler. The lambdas hold the context
  // by reference, so it must outlive the server's routes.
  routes.Post(R"(/api/user/finishmap/(.*))",
              [&context](const httplib::Request& req, httplib::Response& res) {
                FinishMap(context, req, res);
              });
  routes.Post(R"(/api/user/playmap/(.*))",
              [&context](const httplib::Request& req, httplib::Response& res) {
                PlayMap(context, req, res);
              });
  routes.Post("/api/user/gamestart",
              [&context](const httplib::Request& req, httplib::Response& res) {
                GameStart(context, req, res);
              });
  routes.Post("/api/user/gameend", [&context](const httplib::Request& req, httplib::Response& res) {
    GameEnd(context, req, res, false);
  });
  routes.Post("/api/user/gamecanceled",
              [&context](const httplib::Request& req, httplib::Response& res) {
                GameEnd(context, req, res, true);
              });
  routes.Post("/api/user/playreward",
              [&context](const httplib::Request& req, httplib::Response& res) {
                PlayReward(context, req, res);
              });
  routes.Get("/api/user/playtime", [&context](const httplib::Request& req, httplib::Response& res) {
    PlayTime(context, req, res);
  });
}

}  // namespace backend
