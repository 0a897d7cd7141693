// The sign-in scene's and the profile holder's reply records, the version order and the cookie
// capture: what the game reads out of the backend's answers.
#include "game/account/AccountReplies.h"

#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/Store.h"
#include "game/account/AccountStore.h"
#include "game/account/AuthUserManager.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/PlayerData.h"
#include "tests/support/PeerHarness.h"

namespace game {
namespace {

using nlohmann::json;

// The first argument is the app's version and the second the backend's; the result is 1, -1 or 0
// as the first is newer, older or equal. The app's piece count sets how far the comparison goes:
// "1.2" against "1.2.7" stops after 1 = 1 and 2 = 2 with 0, while "1.2.1" against "1.2" goes on to
// compare 1 with an assumed 0 and gives 1.
TEST(CompareVersions, OrdersTheAppsPiecesAsNumbersWithMissingOrBadPiecesAsZero) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.0.12", "1.0.9", 1},  // numbers, not text: 12 > 9
      {"1.0.9", "1.0.12", -1},
      {"1.2", "1.2.7", 0},  // the backend's pieces beyond the app's are not looked at
      {"1.2.0", "1.2", 0},  // one the backend lacks counts as 0
      {"1.2.1", "1.2", 1},
      {"0.1.0", "0.1.0", 0},
      {"2", "10", -1},
      {"1.x.3", "1.0.3", 0},  // a piece that is not a number is 0
      {"1.0.3", "1.rc.4", -1},
      {"", "0.0.1", 0},
      {"0.1.0", "", 1},
      {"0.0.1", "1", -1},
      {"1..2", "1.0.2", 0},
      {"1.-1", "1.0", 0},                 // a sign is not a digit
      {"99999999999999999999", "1", -1},  // out of range reads as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AuthUserManager::CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

// The backend sends a message either as text or as an object of texts by field. An object's texts
// are joined with a space, and a value of another kind, such as the number 5, reads as empty.
TEST(AccountReplies, AMessageThatIsTextOrAnObjectBothRead) {
  EXPECT_EQ(CheckLoginResponse::FromJson(json::parse(R"({"message":"banned"})")).message, "banned");
  EXPECT_EQ(CheckLoginResponse::FromJson(
                json::parse(R"({"message":{"login":"Too many tries","password":"wait"}})"))
                .message,
            "Too many tries wait");
  EXPECT_EQ(ForgotPasswordResponse::FromJson(json::parse(R"({"message":5})")).message, "");
  // Registration's complaint sits under "username" in an object, or is the text itself.
  EXPECT_EQ(RegisterResponse::FromJson(
                json::parse(R"({"success":false,"message":{"username":"Name taken"}})"))
                .message.username,
            "Name taken");
  EXPECT_EQ(RegisterResponse::FromJson(json::parse(R"({"success":false,"message":"Too short"})"))
                .message.username,
            "Too short");
  // With no "username" entry the complaint about another field is used, so the player still gets a
  // reason.
  EXPECT_EQ(RegisterResponse::FromJson(
                json::parse(R"({"success":false,"message":{"email":"Not an e-mail address"}})"))
                .message.username,
            "Not an e-mail address");
}

// Unknown keys such as "x" are ignored, and a missing key leaves the record's default instead of
// failing the read.
TEST(AccountReplies, RecordsReadByFieldNameAndKeepDefaultsForWhatIsMissing) {
  auto login = LoginResponse::FromJson(json::parse(
      R"({"success":true,"profile":{"user_id":42,"username":"Ann","email":"a@b.org"},"x":1})"));
  EXPECT_TRUE(login.success);
  EXPECT_EQ(login.message, "");
  EXPECT_EQ(login.profile.user_id, 42);
  EXPECT_EQ(login.profile.username, "Ann");
  // The reply holds no such key, so the field keeps its unset state.
  EXPECT_FALSE(login.input_username);

  auto profile = ProfileData::FromJson(json::parse(
      R"({"success":true,"referral_code":"R1","data":{"activeEmote":"1,3,5,0","gameCoins":75},
          "items":["Skin_1",7,null,"Emote_3"]})"));
  EXPECT_EQ(profile.data.activeEmote, "1,3,5,0");
  EXPECT_EQ(profile.data.gameCoins, "75") << "a number where text is sent means the same";
  // The entries 7 and null are dropped because they are not text; the others keep their order.
  EXPECT_EQ(profile.items, (std::vector<std::string>{"Skin_1", "Emote_3"}));

  // Without a settings object in the reply the nested record still exists with empty texts, so a
  // reader needs no check for it.
  auto status = CheckLoginResponse::FromJson(json::parse(R"({"success":true})"));
  EXPECT_EQ(status.settings.version, "");
  EXPECT_EQ(status.settings.server_status, "");
}

// An entry is accepted as a known type name, one underscore and a number made of digits alone;
// "Skin_4_5" and "Skin_ 4" fail on the last part.
TEST(OwnedItems, EntriesOfKnownTypesAreKeptAndEveryOtherShapeIsSkipped) {
  struct Case {
    const char* entry;
    bool kept;
    ItemType type;
    int id;
  };
  // In rows that are not kept, the type and id are fillers that are never compared. The last row's
  // number is beyond 2147483647, the top of a 32-bit int, and is refused rather than cut down.
  const Case cases[] = {
      {"Skin_6", true, ItemType::Skin, 6},
      {"Accessory_2", true, ItemType::Accessory, 2},
      {"Emote_10", true, ItemType::Emote, 10},
      {"Animation_0", true, ItemType::Animation, 0},
      {"Effect_4", true, ItemType::Effect, 4},
      {"Hat_4", false, ItemType::Skin, 0},   // no such type
      {"skin_4", false, ItemType::Skin, 0},  // names compare with case
      {"Skin4", false, ItemType::Skin, 0},
      {"Skin_", false, ItemType::Skin, 0},
      {"Skin_x", false, ItemType::Skin, 0},
      {"Skin_4_5", false, ItemType::Skin, 0},
      {"Skin_ 4", false, ItemType::Skin, 0},
      {"", false, ItemType::Skin, 0},
      {"Skin_99999999999", false, ItemType::Skin, 0},
  };
  for (const Case& c : cases) {
    auto item = GameDataManager::ParseOwnedItem(c.entry);
    // Has to be an ASSERT: with an EXPECT, an entry that was wrongly refused would fall into the
    // continue below and the remaining checks would be passed over.
    ASSERT_EQ(item.has_value(), c.kept) << c.entry;
    if (!item) continue;
    EXPECT_EQ(item->itemType, c.type) << c.entry;
    EXPECT_EQ(item->itemId, c.id) << c.entry;
  }
}

// Gives each test an app with a store of its own in a temporary directory, which is declared first
// so that it outlives the app.
class CookieCapture : public ::testing::Test {
 protected:
  CookieCapture() {
    auto options = testing_support::TestAppOptions(dir_);
    // Merged before the options are moved into the app; after the move they can't be changed from
    // here.
    options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    app_ = std::make_unique<engine::App>(std::move(options));
  }
  PlayerData Data() { return PlayerData::For(*app_); }
  // Separates a key that is absent, given as nullopt, from one that is present. The value is read
  // through PlayerData because the store does not hold it in plain form.
  std::optional<std::string> Stored(const char* key) {
    if (!app_->store().HasKey(key)) return std::nullopt;
    return Data().GetString(key);
  }
  // Builds a reply with one header per cookie, as a server sends them, followed by an unrelated
  // header that the capture has to skip.
  static engine::HttpResponse WithCookies(std::vector<std::string> values) {
    engine::HttpResponse reply;
    reply.status = 200;
    // The name is in lower case while the fake backend sends "Set-Cookie", so the capture has to
    // match header names without regard to case.
    for (auto& value : values) reply.headers.emplace_back("set-cookie", value);
    reply.headers.emplace_back("Content-Type", "application/json");
    return reply;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<engine::App> app_;
};

// The cookie's name decides where its pair goes: ci_session to the session key, remember or
// remember_token to the cookie key. Attributes are cut off, so "ci_session=s1; Path=/; HttpOnly"
// is stored as "ci_session=s1". Other names and headers without a proper pair store nothing.
TEST_F(CookieCapture, EachSetCookieHeaderGivesItsOwnPair) {
  struct Case {
    std::vector<std::string> headers;
    std::optional<std::string> session;
    std::optional<std::string> remember;
  };
  const std::vector<Case> cases = {
      // A plain single cookie is kept.
      {{"ci_session=s1"}, "ci_session=s1", std::nullopt},
      {{"remember_token=r1; Path=/; HttpOnly", "ci_session=s1; Path=/; HttpOnly"},
       "ci_session=s1",
       "remember_token=r1"},
      // An expiry date with a comma in it does not cut a pair in two.
      {{"remember=r1; expires=Fri, 19-Dec-2026 10:00:00 GMT; path=/", "ci_session=s1; path=/"},
       "ci_session=s1",
       "remember=r1"},
      // The name decides, not a value or attribute that happens to hold the word.
      {{"theme=remember; Path=/", "lang=en; Comment=ci_session"}, std::nullopt, std::nullopt},
      {{"=nameless; Path=/", "garbage"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Without this, pairs stored by an earlier case would still be there when a later one expects
    // none.
    app_->store().DeleteAll();
    PlayerData data = Data();
    AccountStore::CaptureCookies(WithCookies(c.headers), data);
    EXPECT_EQ(Stored(AccountKeys::kAccountSession), c.session) << c.headers.front();
    EXPECT_EQ(Stored(AccountKeys::kAccountCookie), c.remember) << c.headers.front();
  }
}

// The steps build on one another in the same store: nothing at first, then the remember pair
// alone, then both, and last a session value that can't be read.
TEST_F(CookieCapture, TheSessionCheckPrefersTheSessionPairAndSkipsWhatCannotBeRead) {
  engine::Log& log = app_->log();
  PlayerData data = Data();
  EXPECT_EQ(AccountStore::SessionCookie(data, log), std::nullopt);
  data.SetString(AccountKeys::kAccountCookie, "remember_token=r1");
  EXPECT_EQ(AccountStore::SessionCookie(data, log), "remember_token=r1");
  data.SetString(AccountKeys::kAccountSession, "ci_session=s1");
  EXPECT_EQ(AccountStore::SessionCookie(data, log), "ci_session=s1");
  // A session value typed in clear (or written under another key) counts as absent.
  app_->store().SetString(AccountKeys::kAccountSession, "ci_session=forged");
  // The value above went straight into the store and not through PlayerData, so it is rejected and
  // the remember pair is used instead.
  EXPECT_EQ(AccountStore::SessionCookie(data, log), "remember_token=r1");
  // The lookup just above also removes the unreadable entry, so this check depends on running
  // after it.
  EXPECT_FALSE(app_->store().HasKey(AccountKeys::kAccountSession));
}

TEST_F(CookieCapture, AStoredPasswordIsDeletedUnread) {
  PlayerData data = Data();
  data.SetString(AccountKeys::kAccSession, "ann,secret");
  // Opened after the password is stored and before it is dropped, so it covers the messages of the
  // drop itself.
  engine::LogCapture log(app_->log());
  // Receives the plain store and no PlayerData, since the entry is to be removed without reading
  // it.
  AccountStore::DropStoredPassword(app_->store(), app_->log());
  EXPECT_FALSE(app_->store().HasKey(AccountKeys::kAccSession));
  // The warning gives the key's name so the removal can be traced, while the value must not reach
  // the log.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Acc_Session"));
  EXPECT_FALSE(log.Contains("secret"));
}

}  // namespace
}  // namespace game
