/*
 * Loads the signed-in player's statistics and profile and keeps them in an object that survives
 * scene changes. LoadUserData starts Load, which gets the two replies in turn through Fetch; Fetch
 * repeats until it has a usable body, so Load only tells acceptance from refusal. A refusal clears
 * the stored account and goes back to sign-in, as a logout does after its own request.
 */
#include "game/account/GameDataManager.h"

#include <algorithm>
#include <charconv>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Singleton.h"
#include "game/account/AccountStore.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {

// A whole decimal integer that fits 32 bits, sign allowed; anything else gives nothing.
std::optional<int32_t> ParseInt(std::string_view text) {
  // from_chars takes a leading minus but no plus, and the whole text must be used: "-5" gives -5,
  // while "+5" and "5x" give nothing.
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::optional<ItemType> ParseItemType(std::string_view name) {
  static constexpr std::pair<const char*, ItemType> kNames[] = {{"Skin", ItemType::Skin},
                                                                {"Accessory", ItemType::Accessory},
                                                                {"Emote", ItemType::Emote},
                                                                {"Animation", ItemType::Animation},
                                                                {"Effect", ItemType::Effect}};
  for (const auto& [text, type] : kNames) {
    if (name == text) return type;
  }
  return std::nullopt;
}

}  // namespace

GameDataManager* GameDataManager::Instance() {
  return engine::Instance<GameDataManager>();
}

void GameDataManager::Awake() {
  if (!engine::ClaimInstance(*this)) return;
  app().DontDestroyOnLoad(gameObject());
}

// Splits at the first underscore: "Skin_12" gives ItemType::Skin and 12, while "Skin_1_2" leaves
// "1_2" as the id, which is not a number, and gives nothing.
std::optional<ItemDataProperty> GameDataManager::ParseOwnedItem(const std::string& entry) {
  size_t underscore = entry.find('_');
  if (underscore == std::string::npos) return std::nullopt;
  auto type = ParseItemType(std::string_view(entry).substr(0, underscore));
  auto id = ParseInt(std::string_view(entry).substr(underscore + 1));
  if (!type || !id) return std::nullopt;
  ItemDataProperty item;
  item.itemType = *type;
  item.itemId = *id;
  return item;
}

void GameDataManager::LoadUserData() {
  // The newest asking wins: a load already running is dropped before its reply is applied.
  if (loadRoutine_.Running()) StopRoutine(loadRoutine_);
  loadRoutine_ = StartRoutine(Load());
}

void GameDataManager::ResetData() {
  profileData.reset();
  ownedItems.clear();
}

// Has no way out but a JSON body with status 200, so a lasting failure repeats until the load is
// stopped. A refusal reaches Load only as status 200 with success false. The caller owns body and
// must keep it alive through the waits, as Load's locals are.
engine::Routine GameDataManager::Fetch(const char* path, nlohmann::json& body) {
  double pause = kFirstRetrySeconds;
  for (;;) {
    engine::HttpHandle request = BackendClient::Of(app()).Get(path);
    engine::HttpResponse reply = co_await request;
    auto parsed = HandleReply(app().log(), engine::HttpMethod::Get, reply);
    if (parsed && reply.status == 200) {
      body = std::move(*parsed);
      co_return;
    }
    ++failedAttempts;
    if (!reply.Failed()) {
      app().log().Warning(std::string(path) + ": status " + std::to_string(reply.status) +
                          (parsed ? "" : " and no JSON object") + "; asking again");
    }
    co_await engine::Seconds{pause};
    pause = std::min(pause * 2.0, kMaxRetrySeconds);
  }
}

// Both flags fall first and rise only at the end. A refusal or a stop on the way leaves them
// false, even though crown and goldCoin may already be new.
engine::Routine GameDataManager::Load() {
  isLoaded = false;
  isLoad = false;

  nlohmann::json statsBody;
  co_await Fetch(kStatsPath, statsBody);
  UserData stats = UserData::FromJson(statsBody);
  if (!stats.success) {
    BackToSignIn("statistics refused: " + stats.message);
    co_return;
  }
  crown = stats.crown;
  goldCoin = stats.golds;

  co_await engine::Seconds{kProfileDelaySeconds};

  nlohmann::json profileBody;
  co_await Fetch(kProfilePath, profileBody);
  profileData = ProfileData::FromJson(profileBody);
  if (!profileData->success) {
    BackToSignIn("profile refused: " + profileData->message);
    co_return;
  }
  if (auto coins = ParseInt(profileData->data.gameCoins)) {
    zumCoin = *coins;
  } else {
    app().log().Warning("profile: gameCoins \"" + profileData->data.gameCoins +
                        "\" is not a number; 0 shown");
    zumCoin = 0;
  }
  myReferralCode = profileData->referral_code;

  // Emptied so that a repeated load replaces the list instead of adding to it.
  ownedItems.clear();
  for (const std::string& entry : profileData->items) {
    if (auto item = ParseOwnedItem(entry)) {
      ownedItems.push_back(*item);
    } else {
      app().log().Warning("profile: owned item \"" + entry + "\" is not Type_id; skipped");
    }
  }

  // No co_await lies between here and the end, so other routines on this thread see values and
  // flags change as one step.
  _zumCoin = zumCoin;
  isLoaded = true;
  _goldCoin = goldCoin;
  isLoad = true;
  ++loadsCompleted;
}

void GameDataManager::BackToSignIn(const std::string& why) {
  app().log().Warning(why + "; back to " + kSignInScene);
  // The backend no longer honours the saved session: kept, sign-in would resume it at once and
  // send the player here again, round and round.
  AccountStore::Forget(app());
  auto& scenes = app().scenes();
  // The account is already cleared here, even when no scene change follows.
  if (scenes.activeSceneName() == kSignInScene || !scenes.Exists(kSignInScene)) return;
  scenes.LoadScene(kSignInScene);
}

void GameDataManager::LogOut() {
  if (logoutRoutine_.Running()) return;
  logoutRoutine_ = StartRoutine(LogOutRequest());
}

// The request goes out before Forget empties the cookie jar, while the session can still be sent.
// If it fails, nothing local is cleared and the player may try again.
engine::Routine GameDataManager::LogOutRequest() {
  engine::HttpHandle request = BackendClient::Of(app()).Get(kLogoutPath);
  engine::HttpResponse reply = co_await request;
  if (reply.Failed()) {
    app().log().Error("Error: " + reply.error);
    co_return;
  }
  app().log().Info("Response Text: " + reply.body);
  // A load still running would apply the old account's profile after the logout.
  if (loadRoutine_.Running()) StopRoutine(loadRoutine_);
  AccountStore::Forget(app());
  ResetData();
  if (auto* network = app().Service<net::NetworkService>()) network->client().Disconnect();
  app().scenes().LoadScene(kSignInScene);
}

}  // namespace game
