/*
 * Answers two GET routes for the signed-in player: one with the name and two balances, the other
 * with the owned items, the equipped set and a third balance. Both handlers go the same way:
 * refuse an unexpected query, take the session keys from the request, ask the profile store once,
 * then refuse a missing session before a banned account.
 */
#include <httplib.h>

#include "backend/api/ApiContext.h"
#include "backend/api/ApiForm.h"
#include "backend/api/ItemName.h"
#include "backend/http/JsonReply.h"

namespace backend {
namespace {

constexpr const char* kBanned = "This account is banned";
constexpr const char* kNotSignedIn = "Not signed in";

// Each read is the session look-up joined with what it answers: one statement.
void Stats(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  if (auto unexpected = UnexpectedQuery(req)) return Refuse(res, *unexpected);
  auto stats = context.store.Profiles().StatsOf(Sessions::KeysOf(req), context.now());
  // This test has to come before the ban test, which reads through the result.
  if (!stats) return Refuse(res, kNotSignedIn);
  if (stats->user.banned) return Refuse(res, kBanned);
  JsonReply(
      res, true, "",
      {{"username", stats->user.username}, {"crown", stats->crown}, {"golds", stats->goldCoin}});
}

void Profile(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  if (auto unexpected = UnexpectedQuery(req)) return Refuse(res, *unexpected);
  auto profile = context.store.Profiles().ProfileOf(Sessions::KeysOf(req), context.now());
  if (!profile) return Refuse(res, kNotSignedIn);
  if (profile->user.banned) return Refuse(res, kBanned);
  // An explicit array makes a player without items answer `[]`; a default json value would be sent
  // as null.
  nlohmann::json items = nlohmann::json::array();
  for (const OwnedItem& item : profile->items) items.push_back(ItemName(item));
  const EquippedItems& equipped = profile->equipped;
  // gameCoins goes out as decimal text (250 as "250"), the form the purchase reply uses too.
  JsonReply(res, true, "",
            {{"referral_code", profile->referralCode},
             {"data",
              {{"activeSkin", equipped.skin},
               {"activeAccessory", equipped.accessory},
               {"activeEmote", equipped.emote},
               {"activeAnimation", equipped.animation},
               {"activeEffect", equipped.effect},
               {"gameCoins", std::to_string(profile->zumCoin)}}},
             {"items", std::move(items)}});
}

}  // namespace

// The handlers hold the context by reference, so it must outlive the routes.
void RegisterProfileApi(httplib::Server& routes, ApiContext& context) {
  routes.Get("/api/user/stats", [&context](const httplib::Request& req, httplib::Response& res) {
    Stats(context, req, res);
  });
  routes.Get("/api/user/getprofile",
             [&context](const httplib::Request& req, httplib::Response& res) {
               Profile(context, req, res);
             });
}

}  // namespace backend
