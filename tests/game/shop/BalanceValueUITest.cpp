// The lobby's balance displays: which of the profile's numbers each kind shows, "-" before there
// is a profile, and a change that counts to the new value instead of jumping.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/account/GameDataManager.h"
#include "game/shop/BalanceValueUI.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using Type = game::BalanceValueUI::BalanceType;

class Balances : public ::testing::Test {
 protected:
  Balances()
      : app_(std::make_unique<engine::App>(
            testing_support::TestAppOptions(user_, game::MakeGameRegistry()))),
        scope_(*app_) {
    engine::InstallUi(*app_);
  }

  // A display of one kind; its text is on a child, as the lobby's are.
  engine::Text& Display(Type type) {
    auto& object = app_->CreateObject("Balance");
    object.AddComponent<game::BalanceValueUI>().balanceType = type;
    auto& label = app_->CreateObject("Value");
    label.transform().SetParent(&object.transform());
    return label.AddComponent<engine::Text>();
  }
  game::GameDataManager& Profile() {
    auto& profile = app_->CreateObject("Profile").AddComponent<game::GameDataManager>();
    profile.crown = 7;
    profile.zumCoin = 250;
    profile.goldCoin = 1300;
    return profile;
  }

  testing_support::TempDir user_;
  std::unique_ptr<engine::App> app_;
  engine::AppScope scope_;
};

TEST_F(Balances, EachKindShowsItsOwnNumberAndADashBeforeThereIsAProfile) {
  engine::Text& crown = Display(Type::Crown);
  engine::Text& coins = Display(Type::ZUM_Coin);
  engine::Text& gold = Display(Type::Gold_Coin);
  engine::Text& unknown = Display(static_cast<Type>(9));
  app_->Tick(2);
  for (engine::Text* text : {&crown, &coins, &gold, &unknown}) EXPECT_EQ(text->text, "-");
  Profile();
  app_->Tick(2);
  EXPECT_EQ(crown.text, "7");
  EXPECT_EQ(coins.text, "250");
  EXPECT_EQ(gold.text, "1300");
  EXPECT_EQ(unknown.text, "1300") << "any other kind shows the gold coins";
}

TEST_F(Balances, AChangeCountsToTheNewValue) {
  game::GameDataManager& profile = Profile();
  engine::Text& coins = Display(Type::ZUM_Coin);
  app_->Tick(2);
  ASSERT_EQ(coins.text, "250");
  profile.zumCoin = 0;
  app_->RunSeconds(game::BalanceValueUI::kCountSeconds / 2);
  int halfway = std::stoi(coins.text);
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 250);
  // A second change while it counts goes on from the number shown, upwards now.
  profile.zumCoin = 1000;
  app_->Tick(1);
  int next = std::stoi(coins.text);
  EXPECT_GE(next, halfway - 20);
  EXPECT_LE(next, halfway + 100);
  app_->RunSeconds(game::BalanceValueUI::kCountSeconds + 0.1);
  EXPECT_EQ(coins.text, "1000");
}

}  // namespace
