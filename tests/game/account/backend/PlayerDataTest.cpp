/*
 * Checks that account values are enciphered in the local store and can be read back only with the
 * key that wrote them. The fixture builds an App on a temporary directory with the default
 * settings, from which PlayerData::For takes its key. The tests compare the raw text in the App's
 * store with what GetString returns, and with ReadStored, which also removes and logs a value it
 * cannot decipher.
 */
#include "game/account/backend/PlayerData.h"

#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Store.h"
#include "game/account/backend/AccountKeys.h"
#include "tests/support/PeerHarness.h"

namespace game {
namespace {

class PlayerDataTest : public ::testing::Test {
 protected:
  PlayerDataTest() {
    auto options = testing_support::TestAppOptions(dir_);
    // Merged before the options are moved into the App, because PlayerData::For refuses to work
    // without settings of the right shape.
    options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    app_ = std::make_unique<engine::App>(std::move(options));
  }

  testing_support::TempDir dir_;
  std::unique_ptr<engine::App> app_;
};

// The fixed cipher text ties the test to the default key and the cipher: a change to either would
// leave values already stored on players' machines unreadable.
TEST_F(PlayerDataTest, RoundTripThroughTheLocalStoreWithTheSettingsKey) {
  PlayerData data = PlayerData::For(*app_);
  data.SetString(AccountKeys::kAccSession, "player1,secret");
  // The stored text is the cipher text, not the value as typed.
  EXPECT_EQ(app_->store().GetString(AccountKeys::kAccSession), "R/JR93IN3AHW7SAzPonScg==");
  EXPECT_EQ(data.GetString(AccountKeys::kAccSession), "player1,secret");
}

TEST_F(PlayerDataTest, EmptyTextIsOneBlockAndReadsAsTheDefault) {
  PlayerData data = PlayerData::For(*app_);
  data.SetString("k", "");
  // One 16-byte cipher block in Base64 takes 24 characters, so even an empty value is stored as
  // something.
  EXPECT_EQ(app_->store().GetString("k").size(), 24u);
  EXPECT_EQ(data.GetString("k"), "");
  // The default replaces a value that deciphers to empty text. For a key that was never stored it
  // is not used, as the next-but-one test shows.
  EXPECT_EQ(data.GetString("k", "fallback"), "fallback");
}

TEST_F(PlayerDataTest, AccentedLettersReadBackAsQuestionMarks) {
  PlayerData data = PlayerData::For(*app_);
  // Each accented letter is two bytes in UTF-8 but comes back as a single question mark, so the
  // loss is per character.
  data.SetString("k", "m\xc3\xbcller,p\xc3\xa4ss");
  EXPECT_EQ(data.GetString("k"), "m?ller,p?ss");
}

TEST_F(PlayerDataTest, ValuesItDidNotWriteGiveNoValue) {
  PlayerData data = PlayerData::For(*app_);
  app_->store().SetString("plain", "player1,secret");
  // Same store, different key: "foreign" holds genuine cipher text that data cannot read.
  PlayerData other(app_->store(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "0000000000000000");
  other.SetString("foreign", "player1,secret");
  EXPECT_FALSE(data.GetString("plain"));
  EXPECT_FALSE(data.GetString("foreign"));
  EXPECT_FALSE(data.GetString("absent"));
  EXPECT_FALSE(data.GetString("absent", "fallback"));
}

TEST_F(PlayerDataTest, TheAccountCodeForgetsAValueItCannotDecipher) {
  PlayerData data = PlayerData::For(*app_);
  engine::Store& store = app_->store();
  data.SetString(AccountKeys::kAccSession, "player1,secret");
  store.SetString(AccountKeys::kAccountCookie, "remember=r1");  // in clear: not written by us
  PlayerData other(store, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "0000000000000000");
  other.SetString(AccountKeys::kAccountSession, "ci_session=s1");
  engine::LogCapture log(app_->log());

  EXPECT_EQ(data.ReadStored(AccountKeys::kAccSession, app_->log()), "player1,secret");
  EXPECT_TRUE(store.HasKey(AccountKeys::kAccSession));
  EXPECT_FALSE(data.ReadStored(AccountKeys::kAccountUsername, app_->log()));
  EXPECT_TRUE(log.Lines().empty()) << "a key never stored is no failure";

  // The two keys fail for different reasons: the cookie is plain text, the session was written
  // with another key. Both must be removed and named in a warning.
  for (const char* key : {AccountKeys::kAccountCookie, AccountKeys::kAccountSession}) {
    EXPECT_FALSE(data.ReadStored(key, app_->log())) << key;
    EXPECT_FALSE(store.HasKey(key)) << key;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, key)) << key;
  }
  EXPECT_FALSE(log.Contains("remember=r1")) << "the stored text stays out of the log";
  // Forgotten: the next read finds nothing, without another warning.
  log.Clear();
  EXPECT_FALSE(data.ReadStored(AccountKeys::kAccountCookie, app_->log()));
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PlayerDataTest, SettingsOfTheWrongShapeAreRefused) {
  // Changed on an App that already exists: For reads the settings when it is called and throws on
  // a key of the wrong length.
  app_->settings().Set("store.key", "short");
  EXPECT_THROW(PlayerData::For(*app_), std::invalid_argument);
}

}  // namespace
}  // namespace game
