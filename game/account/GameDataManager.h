#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"
#include "game/account/AccountReplies.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// The signed-in player's profile for the whole run: the three balances, the referral code, the
// owned items and the last profile reply (with the equipped items). One per App; it survives
// scene loads. Screens ask for a refresh with LoadUserData and wait for the flags before they
// read.
//
// One load runs at a time: asking again while one runs starts over, so only the newest asking
// is applied. A request that fails (transport or status) is tried again after a pause that
// starts at 1 s and doubles up to 30 s. A reply with success false means the backend no longer
// knows the session: the player goes back to the sign-in scene.
class GameDataManager : public engine::Component {
 public:
  static constexpr const char* kStatsPath = "/api/user/stats";
  static constexpr const char* kProfilePath = "/api/user/getprofile";
  static constexpr const char* kLogoutPath = "/api/user/logout";
  static constexpr const char* kSignInScene = "AuthUser";
  static constexpr double kProfileDelaySeconds = 0.5;
  static constexpr double kFirstRetrySeconds = 1.0;
  static constexpr double kMaxRetrySeconds = 30.0;

  void DescribeFields(engine::Fields& f) override { f("coinIcon", coinIcon)("goldIcon", goldIcon); }
  void Awake() override;

  // The App's instance, or null.
  static GameDataManager* Instance();

  // Starts a load (statistics, then profile) and returns at once.
  void LoadUserData();
  // Forgets the profile reply and the owned items; the flags and balances stay as they are.
  void ResetData();
  // Ends the session: GET /api/user/logout; when the backend answered, every account key and the
  // cookie jar are cleared, the profile forgotten, the room service left and the sign-in scene
  // opened. When it could not be reached the player stays signed in (logged "Error: ").
  void LogOut();
  bool loggingOut() const { return logoutRoutine_.Running(); }
  bool loading() const { return loadRoutine_.Running(); }

  // Owned-item entries ("Skin_6"): type name exactly as ItemType spells it, "_", decimal id.
  // Entries of another shape or an unknown type give nothing.
  static std::optional<ItemDataProperty> ParseOwnedItem(const std::string& entry);

  // Designer fields: the coin pictures other screens copy.
  std::string coinIcon;
  std::string goldIcon;

  int32_t crown = 0;
  int32_t zumCoin = 0;
  int32_t goldCoin = 0;
  std::string myReferralCode;
  bool isLoad = false;  // the last load ran to its end with both replies accepted

  // As of the last completed load.
  int32_t _zumCoin = 0;
  int32_t _goldCoin = 0;
  bool isLoaded = false;
  std::optional<ProfileData> profileData;  // the last profile reply, also one with success false
  std::vector<ItemDataProperty> ownedItems;
  // Completed loads and failed attempts since creation, for whoever shows progress.
  int loadsCompleted = 0;
  int failedAttempts = 0;
  // Raised by the shop after a purchase went through and the profile load that follows it was
  // started: lists of owned items (the customisation screen) rebuild themselves on it, waiting
  // for isLoaded as the shop does.
  engine::Event<> itemsPurchased;

 private:
  engine::Routine Load();
  engine::Routine LogOutRequest();
  // One request of a load, sent until a reply with status 200 and a JSON body arrives; the
  // pause between attempts doubles from 1 s to 30 s.
  engine::Routine Fetch(const char* path, nlohmann::json& body);
  void BackToSignIn(const std::string& why);

  engine::RoutineHandle loadRoutine_;
  engine::RoutineHandle logoutRoutine_;
};

}  // namespace game
