/*
 * Handles two POST routes: one buys an item, the other changes one field of the equipped set. Both
 * read the form before they resolve the session, so a form that cannot be read is refused without
 * a look-up. A purchase takes its price from the catalogue in the settings, not from the request,
 * and the store decides its outcome. A change of equipment is checked against the player's stored
 * items and the fall-backs, then stored as text rebuilt from the parsed numbers.
 */
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "backend/api/ApiContext.h"
#include "backend/api/ApiForm.h"
#include "backend/api/ItemName.h"
#include "backend/http/JsonReply.h"

namespace backend {
namespace {

constexpr const char* kBanned = "This account is banned";
constexpr const char* kNotSignedIn = "Not signed in";
// Kinds are numbered as in the catalogue: 0 skin, 1 accessory, 2 emote, 3 animation, 4 effect.
constexpr int64_t kEmoteType = 2;
constexpr size_t kEmoteSlots = 4;

// The owned items every player may wear without buying them: the fall-backs of the equipped
// set (an accessory of -1 is none).
constexpr int64_t kDefaultSkin = 6;
constexpr int64_t kDefaultAnimation = 0;
constexpr int64_t kDefaultEffect = 0;
constexpr int64_t kNoAccessory = -1;
constexpr int64_t kDefaultEmotes[] = {1, 3, 5, 0};

// A decimal 32-bit integer with an optional leading minus and nothing else.
std::optional<int32_t> ParseId(std::string_view text) {
  // The longest value that fits, "-2147483648", has 11 characters.
  if (text.empty() || text.size() > 11) return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The conversion stops at the first foreign character, so the end is compared as well: "12x" is
  // refused. A number beyond 32 bits sets the error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// When the result is empty the refusal is already written to `res`, so the caller must return
// without replying again.
std::optional<UserRecord> SignedIn(ApiContext& context, const httplib::Request& req,
                                   httplib::Response& res) {
  auto user = context.sessions.ResolveUser(req, context.now());
  if (!user) {
    Refuse(res, kNotSignedIn);
    return std::nullopt;
  }
  if (user->banned) {
    Refuse(res, kBanned);
    return std::nullopt;
  }
  return user;
}

void BuyItem(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string error;
  auto form = ReadRequestForm(req, {"item_id", "item_type"}, error);
  if (!form) return Refuse(res, error);
  auto user = SignedIn(context, req, res);
  if (!user) return;
  const std::string* idText = form->Find("item_id");
  const std::string* typeText = form->Find("item_type");
  if (!idText || !typeText) return Refuse(res, "Missing item_id or item_type");
  auto id = ParseId(*idText);
  // The form gives the kind by its name, such as "Skin", in exactly that spelling; the number it
  // maps to is half of the catalogue key.
  auto type = ItemTypeNumber(*typeText);
  if (!id || !type) return Refuse(res, "Unknown item");
  const ShopItem* item = context.settings.catalogue.Find(*type, *id);
  if (!item) return Refuse(res, "Unknown item");
  // The catalogue also holds items marked for sale on the web, so finding one is not enough to
  // sell it here.
  if (item->sellInWeb) return Refuse(res, "This item is not sold in the game");
  OwnedItem owned{*type, *id};
  // Ownership and balance are not tested beforehand; both come back as outcomes of this one call.
  PurchaseResult result =
      context.store.Shop().Buy(user->id, owned, ItemName(owned), item->price, context.now());
  switch (result.outcome) {
    case PurchaseResult::Outcome::Bought:
      context.log.Info("user " + std::to_string(user->id) + " bought " + ItemName(owned) + " for " +
                       std::to_string(item->price));
      return JsonReply(res, true, "Item purchased",
                       {{"gameCoins", std::to_string(result.balance)}});
    case PurchaseResult::Outcome::Owned:
      return Refuse(res, "You already own this item");
    case PurchaseResult::Outcome::Insufficient:
      return Refuse(res, "Not enough coins");
  }
}

bool Owns(const std::vector<OwnedItem>& items, int64_t type, int64_t id) {
  return std::any_of(items.begin(), items.end(),
                     [&](const OwnedItem& item) { return item.type == type && item.id == id; });
}

// Whether the item may be worn: owned, or one of the kind's fall-backs.
bool Wearable(const std::vector<OwnedItem>& items, int64_t type, int64_t id) {
  // With no items owned, skin 6 passes here while skin 7 goes on to the ownership test. A kind
  // outside 0 to 4 has no fall-back and depends on ownership alone.
  switch (type) {
    case 0:
      if (id == kDefaultSkin) return true;
      break;
    case 1:
      if (id == kNoAccessory) return true;
      break;
    case kEmoteType:
      if (std::find(std::begin(kDefaultEmotes), std::end(kDefaultEmotes), id) !=
          std::end(kDefaultEmotes)) {
        return true;
      }
      break;
    case 3:
      if (id == kDefaultAnimation) return true;
      break;
    case 4:
      if (id == kDefaultEffect) return true;
      break;
  }
  return Owns(items, type, id);
}

// The emote slots' ids: exactly four decimal ids joined by "," with no blanks.
std::optional<std::vector<int32_t>> ParseEmotes(std::string_view text) {
  std::vector<int32_t> ids;
  while (true) {
    size_t comma = text.find(',');
    // Without a further comma the length is npos, which takes the rest of the text, so the last id
    // goes through the same line. An empty part, as in "1,,5,0" or after a trailing comma, fails
    // in ParseId.
    auto id = ParseId(text.substr(0, comma));
    if (!id) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Counted only once the text is used up, so three ids and five are refused alike.
  if (ids.size() != kEmoteSlots) return std::nullopt;
  return ids;
}

void SetProfile(ApiContext& context, const httplib::Request& req, httplib::Response& res) {
  static constexpr std::string_view kFields[] = {"activeSkin", "activeAccessory", "activeEmote",
                                                 "activeAnimation", "activeEffect"};
  std::string error;
  auto form = ReadRequestForm(
      req, {"activeSkin", "activeAccessory", "activeEmote", "activeAnimation", "activeEffect"},
      error);
  if (!form) return Refuse(res, error);
  // An empty form is refused too, which the call of front() below depends on.
  if (form->Fields().size() != 1) return Refuse(res, "Send exactly one field");
  auto user = SignedIn(context, req, res);
  if (!user) return;
  const auto& [name, value] = form->Fields().front();
  // The position in kFields serves as the item kind and, further down, as the EquippedField, so
  // the three orders must stay the same: "activeEmote" is at 2, which is kEmoteType.
  auto kind = std::find(std::begin(kFields), std::end(kFields), name) - std::begin(kFields);
  std::vector<OwnedItem> items = context.store.Users().Items(user->id);
  std::string stored;
  if (kind == kEmoteType) {
    auto ids = ParseEmotes(value);
    if (!ids) return Refuse(res, "Invalid activeEmote");
    // All four ids must pass before anything is stored, so a refusal leaves the old set in place.
    // The same id may fill several slots.
    for (int32_t id : *ids) {
      if (!Wearable(items, kind, id)) return Refuse(res, "You do not own this item");
    }
    // Joining the parsed numbers again gives one normal form: "01,3,5,0" is stored as "1,3,5,0".
    for (int32_t id : *ids) stored += (stored.empty() ? "" : ",") + std::to_string(id);
  } else {
    auto id = ParseId(value);
    if (!id) return Refuse(res, "Invalid " + name);
    if (!Wearable(items, kind, *id)) return Refuse(res, "You do not own this item");
    stored = std::to_string(*id);
  }
  // A failed update is answered like a missing session, although the session was resolved above.
  if (!context.store.Shop().SetEquipped(user->id, static_cast<EquippedField>(kind), stored)) {
    return Refuse(res, kNotSignedIn);
  }
  JsonReply(res, true, "Profile updated");
}

}  // namespace

void RegisterShopApi(httplib::Server& routes, ApiContext& context) {
  // Loading the settings only collects these lines, as it has no log to write to; they are
  // reported here when the routes are set up.
  for (const std::string& problem : context.settings.catalogueProblems) {
    context.log.Warning("item record left out of the shop: " + problem);
  }
  routes.Post("/api/user/buyitem", [&context](const httplib::Request& req, httplib::Response& res) {
    BuyItem(context, req, res);
  });
  routes.Post("/api/user/setprofile",
              [&context](const httplib::Request& req, httplib::Response& res) {
                SetProfile(context, req, res);
              });
}

}  // namespace backend
