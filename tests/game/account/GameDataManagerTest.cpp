// The profile holder: loads (statistics, then profile), its flags, retries and their pauses, one
// load at a time, refusals that send the player back to sign-in, and logout.
#include "game/account/GameDataManager.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "game/account/IntroManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/PlayerData.h"
#include "tests/game/account/AccountFixture.h"

namespace game {
namespace {

using account_testing::AccountApp;
using account_testing::FakeAccounts;

// The constructor signs in through BackendClient, so its cookie jar holds a live session, and then
// writes the account keys itself because the sign-in scene does not run here. Each test then calls
// the profile holder directly and ticks the app until a flag or a scene change shows the result.
class ProfileHolder : public ::testing::Test {
 protected:
  // A signed-in run parked in Intro, where the profile holder lives.
  ProfileHolder() {
    app_ = std::make_unique<AccountApp>(backend_.BaseUrl(), user_);
    // Set before Intro loads, because the tests need the run to stay in that scene.
    app().settings().Set(IntroManager::kNextSceneSetting, "");
    // An empty scene under the real name is enough to see that the game went back to sign-in, and
    // it runs no checks that would add requests.
    app().scenes().AddSceneDocument("AuthUser",
                                    nlohmann::json{{"objects", nlohmann::json::array()}});
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(app().scenes().LoadSceneImmediately("Intro"));
    log_ = std::make_unique<engine::LogCapture>(app().log());
    auto& client = BackendClient::Of(app());
    // The backend starts fresh for each test, so the account must be registered before it can sign
    // in.
    Send(client.PostForm("/api/user/attemptregister", {{"username", "ann"},
                                                       {"email", "a@x.org"},
                                                       {"password", "secret12"},
                                                       {"pass_confirm", "secret12"}}));
    Send(client.PostForm("/api/user/attemptlogin", {{"login", "ann"}, {"password", "secret12"}}));
    PlayerData::For(app()).SetString(AccountKeys::kAccountSession, "ci_session=s1");
    app().store().SetString(AccountKeys::kAccountUsername, "ann");
    app().store().SetString(AccountKeys::kLoginType, "manual");
  }
  // Done means finished, not accepted; what the backend answered is not looked at.
  void Send(engine::HttpHandle handle) {
    EXPECT_TRUE(app_->Until([&] { return handle.IsDone(); }));
  }
  engine::App& app() { return app_->app(); }
  // Valid only once Intro has loaded, as that scene holds the instance.
  GameDataManager& Data() { return *GameDataManager::Instance(); }
  // LoadUserData lowers isLoad again, so the same wait serves a second load in one test.
  bool Loaded() {
    return app_->Until([&] { return Data().isLoad; });
  }

  FakeAccounts backend_;
  testing_support::TempDir user_;
  std::unique_ptr<AccountApp> app_;
  std::unique_ptr<engine::LogCapture> log_;
};

TEST_F(ProfileHolder, ALoadFillsBalancesCodeAndItemsThenRaisesBothFlags) {
  ASSERT_NE(GameDataManager::Instance(), nullptr) << "Intro holds it";
  Data().LoadUserData();
  // The call only starts the load, and the flags stay down until both replies have been handled in
  // later ticks.
  EXPECT_FALSE(Data().isLoad);
  EXPECT_FALSE(Data().isLoaded);
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(Data().isLoaded);
  EXPECT_EQ(Data().crown, 3);
  EXPECT_EQ(Data().goldCoin, 120);
  EXPECT_EQ(Data().zumCoin, 250);
  EXPECT_EQ(Data()._zumCoin, 250);
  EXPECT_EQ(Data()._goldCoin, 120);
  EXPECT_EQ(Data().myReferralCode, "REF42");
  ASSERT_TRUE(Data().profileData);
  EXPECT_EQ(Data().profileData->data.activeEmote, "1,3,5,0");
  ASSERT_EQ(Data().ownedItems.size(), 3u);
  EXPECT_EQ(Data().ownedItems[0].itemType, ItemType::Skin);
  EXPECT_EQ(Data().ownedItems[0].itemId, 6);
  EXPECT_EQ(Data().ownedItems[1].itemType, ItemType::Accessory);
  EXPECT_EQ(Data().ownedItems[2].itemType, ItemType::Emote);
  EXPECT_EQ(Data().ownedItems[2].itemId, 10);
  auto heard = backend_.Requests();
  ASSERT_GE(heard.size(), 4u);
  // Counted from the end, because the constructor's own requests come first in the list.
  EXPECT_EQ(heard[heard.size() - 2].path, "/api/user/stats");
  EXPECT_EQ(heard.back().path, "/api/user/getprofile");
  EXPECT_NE(heard.back().cookie.find("ci_session=s1"), std::string::npos)
      << "the session travels in the cookie jar";
  EXPECT_TRUE(log_->Contains("Get request complete! Response Code: 200"));
}

TEST_F(ProfileHolder, MalformedEntriesAreSkippedAndABadBalanceShowsZero) {
  backend_.Set([](FakeAccounts& b) {
    // Only "Skin_6" and "Animation_2" survive. "Hat_4" has an unknown type, "Emote" has no number,
    // the number in "Effect_x" is not one, and 12 is not a string.
    b.items = R"(["Skin_6","Hat_4","Emote","Effect_x",12,"Animation_2"])";
    // The text is raw JSON, so the inner quotes make the balance a string where a number is
    // expected.
    b.gameCoins = R"("lots")";
  });
  Data().LoadUserData();
  ASSERT_TRUE(Loaded());
  ASSERT_EQ(Data().ownedItems.size(), 2u);
  EXPECT_EQ(Data().ownedItems[1].itemType, ItemType::Animation);
  EXPECT_EQ(Data().zumCoin, 0);
  EXPECT_TRUE(log_->Contains(engine::LogLevel::Warning, "Hat_4"));

  backend_.Set([](FakeAccounts& b) { b.items = "[]"; });
  Data().LoadUserData();
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(Data().ownedItems.empty()) << "an empty list still completes the load";
}

TEST_F(ProfileHolder, FailedRequestsAreTriedAgainAfterPausesThatDoubleUpTo30Seconds) {
  // Seven failures and then a success make eight requests, with seven pauses between them.
  backend_.Set([](FakeAccounts& b) { b.failStats = 7; });
  Data().LoadUserData();
  std::vector<double> heardAt;
  ASSERT_TRUE(app_->Until(
      [&] {
        // Runs at each step of the wait and notes the app's time whenever a new request has
        // arrived, so the pauses are measured in app time. The pauses add up to 91 s, hence the
        // large limit on this wait.
        size_t count = backend_.RequestsTo("/api/user/stats").size();
        while (heardAt.size() < count) heardAt.push_back(app().time().time());
        return Data().isLoad;
      },
      200000));
  ASSERT_EQ(heardAt.size(), 8u);
  // Doubling 16 would give 32, so the sixth pause is cut to 30 and the seventh stays there.
  const double expected[] = {1, 2, 4, 8, 16, 30, 30};
  for (size_t i = 0; i + 1 < heardAt.size(); ++i) {
    EXPECT_NEAR(heardAt[i + 1] - heardAt[i], expected[i], 0.1) << "pause " << i;
  }
  // The count is still there after the load has succeeded.
  EXPECT_EQ(Data().failedAttempts, 7);
  EXPECT_EQ(backend_.RequestsTo("/api/user/getprofile").size(), 1u);
}

TEST_F(ProfileHolder, OnlyTheNewestOfTwoLoadsIsApplied) {
  Data().LoadUserData();
  // Gives the first load a tick to get under way, so the second call really replaces a running
  // one.
  app().Tick(1);
  Data().LoadUserData();
  ASSERT_TRUE(Loaded());
  // Keeps running after the load is complete, so a first load that was still alive would have time
  // to show up in the counts.
  app_->Run(2.0);
  EXPECT_EQ(Data().loadsCompleted, 1);
  EXPECT_EQ(backend_.RequestsTo("/api/user/getprofile").size(), 1u);
}

TEST_F(ProfileHolder, ARefusedStatisticsOrProfileReplySendsThePlayerBackToSignIn) {
  // The order matters: the profile refusal comes last, so its reply is the one still held after
  // the loop.
  for (bool statsRefused : {true, false}) {
    // The previous case ended in AuthUser. LoadScene takes effect in the ticks that follow, unlike
    // LoadSceneImmediately.
    app().scenes().LoadScene("Intro");
    app().Tick(2);
    backend_.Set([&](FakeAccounts& b) {
      // Exactly one of the two replies is refused in each case, so the return to sign-in can be
      // put down to that reply.
      b.statsSuccess = !statsRefused;
      b.profileSuccess = statsRefused;
    });
    Data().LoadUserData();
    ASSERT_TRUE(app_->Until([&] { return app().scenes().activeSceneName() == "AuthUser"; }))
        << (statsRefused ? "statistics" : "profile");
    EXPECT_FALSE(Data().isLoad);
    EXPECT_FALSE(Data().isLoaded);
    EXPECT_FALSE(Data().loading()) << "nothing retries a refusal";
    EXPECT_FALSE(app().store().HasKey(AccountKeys::kAccountSession))
        << "sign-in must not resume the session the backend refused";
    // Signed in again for the next case.
    Send(BackendClient::Of(app()).PostForm("/api/user/attemptlogin",
                                           {{"login", "ann"}, {"password", "secret12"}}));
    PlayerData::For(app()).SetString(AccountKeys::kAccountSession, "ci_session=s1");
  }
  ASSERT_TRUE(Data().profileData) << "the refused profile reply is kept";
  EXPECT_FALSE(Data().profileData->success);
}

TEST_F(ProfileHolder, LogoutClearsEveryAccountKeyAndTheCookieJarThenOpensSignIn) {
  Data().LoadUserData();
  ASSERT_TRUE(Loaded());
  // The constructor does not write the remember cookie or the account id, so they are added here
  // to give logout something to remove.
  PlayerData::For(app()).SetString(AccountKeys::kAccountCookie, "remember_token=r1");
  app().store().SetInt(AccountKeys::kAccountId, 42);
  Data().LogOut();
  ASSERT_TRUE(app_->Until([&] { return app().scenes().activeSceneName() == "AuthUser"; }));
  for (const char* key :
       {AccountKeys::kAccountCookie, AccountKeys::kAccountSession, AccountKeys::kAccSession,
        AccountKeys::kAccountUsername, AccountKeys::kAccountId, AccountKeys::kLoginType}) {
    EXPECT_FALSE(app().store().HasKey(key)) << key;
  }
  EXPECT_FALSE(Data().profileData);
  EXPECT_TRUE(Data().ownedItems.empty());
  // A raised isLoaded therefore does not mean that there is a profile; after a logout profileData
  // is empty.
  EXPECT_TRUE(Data().isLoaded) << "the flags stay as they were";
  EXPECT_TRUE(log_->Contains("Response Text: "));

  // The old session's cookies are gone from the jar too.
  Send(BackendClient::Of(app()).Get("/api/user/stats"));
  EXPECT_EQ(backend_.Requests().back().cookie, "");
}

TEST_F(ProfileHolder, ALogoutThatCannotReachTheBackendKeepsThePlayerSignedIn) {
  // Stopped only now, since the constructor needed the backend to sign in.
  backend_.Stop();
  Data().LogOut();
  // The flag drops after a failure too. The account keys are cleared only once the backend has
  // answered, so the session is still stored here.
  ASSERT_TRUE(app_->Until([&] { return !Data().loggingOut(); }));
  EXPECT_TRUE(app().store().HasKey(AccountKeys::kAccountSession));
  EXPECT_EQ(app().scenes().activeSceneName(), "Intro");
  EXPECT_TRUE(log_->Contains(engine::LogLevel::Error, "Error: "));
}

}  // namespace
}  // namespace game
