// The lobby's shop screen in a headless game against the real partyrun-backend program on
// loopback, driven through the UI's real event routing as a player would: the cards as the
// catalogue and the owned list make them, a purchase that the backend settles, a purchase the
// coins do not cover, a purchase the backend refuses, a second press while one is on its way, and
// a backend that cannot be reached.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendConfig.h"
#include "game/shop/ShopItemPanel.h"
#include "game/shop/ShopManager.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kStartingCoins = 700;
constexpr const char* kShop = "Canvas/Shop/";
constexpr const char* kCards = "Canvas/Shop/Panel/Window/List/Content/";
constexpr const char* kBuy = "Canvas/Shop/PurchasePanel/Window/BuyButton";
constexpr const char* kBig = "Canvas/Shop/PurchasePanel/Window/BigCard/";
constexpr const char* kStats = "Canvas/Shop/PurchasePanel/Window/Stats/";
constexpr const char* kConfirm = "Canvas/Shop/Notification/Box/PurchaseButton";
constexpr const char* kCancel = "Canvas/Shop/Notification/Box/CancelButton";
constexpr const char* kInfo = "Canvas/Shop/Notification/Box/Info";
constexpr const char* kCoins = "Canvas/Shop/Panel/Window/Coins/Value";

// Items of the shipped catalogue the cases use (kind, id, price).
constexpr int kFrog = 5;       // skin, 250, Uncommon, +0 speed +25 jump
constexpr int kClown = 11;     // skin, 400, Rare
constexpr int kAstronaut = 3;  // skin, 1200, Legendary
constexpr int kPumpkin = 9;    // skin, 800, discount badge
constexpr int kCommando = 14;  // skin sold on the web only
constexpr int kGhost = 13;     // skin sold on the web only, Legendary

// The game's own settings file, whose backend section the backend program shares, with every
// account starting with kStartingCoins.
nlohmann::json BackendSettings() {
  nlohmann::json config = nlohmann::json::parse(
      std::ifstream(testing_support::SourceDataDir() / "config" / "default-settings.json"));
  // The folders it names are relative to the file, which moves to the test's folder.
  nlohmann::json& server = config["server"];
  server["itemDataDir"] = (testing_support::SourceDataDir() / "resources" / "DATA").string();
  server["mapDataDir"] =
      (testing_support::SourceDataDir() / "resources" / "DATA" / "Map Data").string();
  server["metricsPort"] = -1;  // tests run side by side
  server["accounts"]["startingBalances"] = {
      {"crown", 3}, {"zumCoin", kStartingCoins}, {"goldCoin", 40}};
  return config;
}

// Starts the backend program on a database in `folder` with `settings`; its address, or empty
// when it did not start.
std::string StartBackend(std::unique_ptr<e2e::ChildProcess>& backend, const fs::path& folder,
                         const fs::path& settings) {
  backend = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{
      PARTYRUN_BACKEND_BIN, "--port", "0", "--bind", "127.0.0.1", "--db",
      (folder / "backend.sqlite").string(), "--config", settings.string()});
  return e2e::AwaitBaseUrl(*backend, 20s);
}

class ShopScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every account owns the defaults but the emote Cheer (1), so that a free item the player
    // does not own shows too.
    nlohmann::json config = BackendSettings();
    nlohmann::json& server = config["server"];
    server["accounts"]["defaultItems"] = {"Skin_6",  "Emote_0",     "Emote_3",
                                          "Emote_5", "Animation_0", "Effect_0"};
    fs::path settings = folder_.path() / "backend.json";
    std::ofstream(settings) << config.dump();
    std::string url = StartBackend(backend_, folder_.path(), settings);
    ASSERT_FALSE(url.empty()) << backend_->Output();

    auto options = testing_support::TestAppOptions(user_, game::MakeGameRegistry());
    options.dataDir = testing_support::SourceDataDir();
    options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    options.settings.Set(game::BackendConfig::kBaseUrlKey, url);
    app_ = std::make_unique<engine::App>(std::move(options));
    scope_ = std::make_unique<engine::AppScope>(*app_);
    engine::InstallUi(*app_);

    ASSERT_TRUE(SignUp("shopper"));
    profile_ = &app_->CreateObject("GameDataManager").AddComponent<game::GameDataManager>();
    app_->Tick();
    profile_->LoadUserData();
    ASSERT_TRUE(Until([&] { return profile_->isLoaded; })) << backend_->Output();
    ASSERT_EQ(profile_->zumCoin, kStartingCoins);

    // The lobby's canvas with the shop's template in it, as the lobby scene places it.
    engine::GameObject& canvas = app_->CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::RectTransform>();
    canvas.AddComponent<engine::CanvasScaler>().referenceResolution = {1920.0f, 1080.0f};
    ASSERT_NE(app_->Instantiate("ShopScreen", engine::Vec3(0.0f), engine::QuatIdentity(), &canvas),
              nullptr);
    shop_ = app_->FindObjectOfType<game::ShopManager>();
    ASSERT_NE(shop_, nullptr);
    ASSERT_TRUE(Until([&] { return shop_->cardBuilds == 1; }));
    purchased_ = profile_->itemsPurchased.AddListener([this] { ++purchaseEvents_; });
  }

  void TearDown() override {
    if (app_) app_->store().Save();
    scope_.reset();
    app_.reset();
  }

  // Registers and signs in through the game's own HTTP client, so its cookie jar holds the
  // session as after the sign-in screen.
  bool SignUp(const std::string& name) {
    auto& backend = game::BackendClient::Of(*app_);
    auto registered =
        backend.PostForm("/api/user/attemptregister", {{"username", name},
                                                       {"email", name + "@example.org"},
                                                       {"password", "correct horse"},
                                                       {"pass_confirm", "correct horse"}});
    if (!Until([&] { return registered.IsDone(); })) return false;
    auto login = backend.PostForm("/api/user/attemptlogin",
                                  {{"login", name}, {"password", "correct horse"}});
    if (!Until([&] { return login.IsDone(); })) return false;
    return login.Result().body.find("\"success\":true") != std::string::npos ||
           login.Result().body.find("\"success\": true") != std::string::npos;
  }

  // Frames until done; a reply in flight is waited for in real time, not in game time.
  bool Until(const std::function<bool()>& done, int maxFrames = 2000) {
    auto& http = game::BackendClient::Of(*app_).Http();
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      for (int wait = 0; wait < 5000 && http.InFlight() > 0 && !frozen_; ++wait) {
        http.Wait(std::chrono::milliseconds(2));
        http.Poll();
      }
      app_->Tick();
    }
    return done();
  }
  void Frames(int n) {
    Until([] { return false; }, n);
  }
  bool Click(const std::string& path) { return engine::ClickButton(*app_, path); }
  // The object at a path from the canvas, shown or not.
  engine::GameObject* Object(const std::string& path) {
    engine::GameObject* canvas = app_->Find("Canvas");
    size_t slash = path.find('/');
    if (!canvas || slash == std::string::npos) return canvas;
    engine::Transform* found = canvas->transform().Find(path.substr(slash + 1));
    return found ? &found->gameObject() : nullptr;
  }
  // Whether the object itself is switched on, whatever its parents; a missing one fails.
  bool ActiveSelf(const std::string& path) {
    auto* object = Object(path);
    if (!object) ADD_FAILURE() << "nothing at " << path;
    return object && object->activeSelf();
  }
  bool Active(const std::string& path) {
    auto* object = Object(path);
    return object && object->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    auto* object = Object(path);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text at " + path + ">";
  }
  std::string Card(const char* kind, int id) {
    return std::string(kCards) + "Card_" + kind + "_" + std::to_string(id);
  }
  bool Usable(const std::string& path) {
    auto* object = Object(path);
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    return button && button->IsInteractable();
  }
  bool Owns(game::ItemType type, int id) {
    for (const auto& item : profile_->ownedItems) {
      if (item.itemType == type && item.itemId == id) return true;
    }
    return false;
  }
  // Loads the profile again and waits for it: what the backend holds now.
  void Reload() {
    profile_->LoadUserData();
    ASSERT_TRUE(Until([&] { return profile_->isLoaded; }));
  }
  // Opens the shop, taps the card and presses the purchase panel's BUY!, which asks first.
  void AskToBuy(int skinId) {
    if (!Active(std::string(kShop) + "Panel")) {
      ASSERT_TRUE(Click(std::string(kShop) + "OpenButton"));
    }
    ASSERT_TRUE(Active(std::string(kShop) + "Panel"));
    ASSERT_TRUE(Click(Card("Skin", skinId))) << "no card for skin " << skinId;
    ASSERT_TRUE(Active("Canvas/Shop/PurchasePanel"));
    ASSERT_TRUE(Click(kBuy));
    ASSERT_TRUE(Active(kInfo));
  }

  testing_support::TempDir folder_;
  testing_support::TempDir user_;
  std::unique_ptr<e2e::ChildProcess> backend_;
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<engine::AppScope> scope_;
  game::GameDataManager* profile_ = nullptr;
  game::ShopManager* shop_ = nullptr;
  int purchased_ = 0;
  int purchaseEvents_ = 0;
  bool frozen_ = false;
};

TEST_F(ShopScreen, CardsShowTheCatalogueSoldInTheGameWithPriceRarityBadgeAndOwnership) {
  ASSERT_TRUE(Click(std::string(kShop) + "OpenButton"));
  ASSERT_TRUE(Active(std::string(kShop) + "Panel"));
  // Web-only items get no card at all.
  EXPECT_EQ(Object(Card("Skin", kCommando)), nullptr);
  EXPECT_EQ(Object(Card("Skin", kGhost)), nullptr);

  struct Case {
    const char* kind;
    int id;
    std::string price;  // the caption when it shows, else empty
    std::string owned;  // "OWNED", "FREE" or empty when the price shows
    bool glow;
    std::string badge;  // empty: no badge
  };
  const Case cases[] = {
      {"Skin", kFrog, "<sprite name=ZumCoin> 250", "", false, ""},
      {"Skin", kAstronaut, "<sprite name=ZumCoin> 1200", "", true, ""},
      {"Skin", kPumpkin, "<sprite name=ZumCoin> 800", "", false, "20%"},
      {"Skin", 6, "", "OWNED", false, ""},   // a default, priced 0
      {"Emote", 1, "", "FREE", false, ""},   // priced 0, not owned
      {"Emote", 3, "", "OWNED", false, ""},  // a default emote
      {"Accessory", 1, "<sprite name=ZumCoin> 1500", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.id));
    std::string card = Card(c.kind, c.id);
    ASSERT_NE(Object(card), nullptr);
    EXPECT_EQ(ActiveSelf(card + "/PriceUi"), !c.price.empty());
    if (!c.price.empty()) {
      EXPECT_EQ(TextAt(card + "/PriceUi/PriceText"), c.price);
    }
    EXPECT_EQ(ActiveSelf(card + "/Owned"), !c.owned.empty());
    if (!c.owned.empty()) {
      EXPECT_EQ(TextAt(card + "/Owned"), c.owned);
    }
    EXPECT_EQ(ActiveSelf(card + "/BgEffect"), c.glow);
    EXPECT_EQ(ActiveSelf(card + "/Discount"), !c.badge.empty());
    if (!c.badge.empty()) {
      EXPECT_EQ(TextAt(card + "/Discount/Text"), c.badge);
    }
  }
  EXPECT_EQ(Object(Card("Skin", kAstronaut))->GetComponent<engine::Image>()->sprite,
            "UI/Shop/CardLegendary");
  EXPECT_EQ(TextAt(Card("Skin", kFrog) + "/Rarity"), "Uncommon");
  EXPECT_EQ(TextAt(Card("Skin", kFrog) + "/Name"), "Frog");

  // The first tab shows skins only; the accessories tab shows accessories only, and the choice
  // survives a rebuild of the cards.
  EXPECT_TRUE(Active(Card("Skin", kFrog)));
  EXPECT_FALSE(Active(Card("Accessory", 1)));
  ASSERT_TRUE(Click("Canvas/Shop/Panel/Window/Tabs/Tab1"));
  EXPECT_FALSE(Active(Card("Skin", kFrog)));
  EXPECT_TRUE(Active(Card("Accessory", 1)));
  EXPECT_EQ(Object("Canvas/Shop/Panel/Window/Tabs/Tab1")->GetComponent<engine::Image>()->sprite,
            "UI/Shop/TabOn");
  EXPECT_EQ(Object("Canvas/Shop/Panel/Window/Tabs/Tab0")->GetComponent<engine::Image>()->sprite,
            "UI/Shop/TabOff");
  shop_->LoadData();
  ASSERT_TRUE(Until([&] { return shop_->cardBuilds == 2; }));
  EXPECT_FALSE(Active(Card("Skin", kFrog)));
  EXPECT_TRUE(Active(Card("Accessory", 1)));

  // Closing goes back to the lobby.
  ASSERT_TRUE(Click("Canvas/Shop/Panel/Window/CloseButton"));
  EXPECT_FALSE(Active(std::string(kShop) + "Panel"));
  EXPECT_TRUE(Active(std::string(kShop) + "OpenButton"));
}

TEST_F(ShopScreen, EscapeClosesTheTopPanelFirstAndAnItemWithoutStatsSaysSo) {
  auto escape = [&] {
    engine::Input::Of(*app_).Scripted().TapKey(engine::Key::Escape);
    Frames(2);
  };
  // An item whose record has no stats to show.
  ASSERT_TRUE(Click(std::string(kShop) + "OpenButton"));
  Object(Card("Skin", kPumpkin))->GetComponent<game::ShopItemPanel>()->speedValue = -1;
  ASSERT_TRUE(Click(Card("Skin", kPumpkin)));
  EXPECT_EQ(TextAt(std::string(kStats) + "SpeedRow/SpeedLabel"), "No Information");
  EXPECT_FALSE(ActiveSelf(std::string(kStats) + "SpeedRow/SpeedValue"));
  EXPECT_FALSE(ActiveSelf(std::string(kStats) + "JumpRow/JumpValue"));
  EXPECT_FALSE(ActiveSelf(std::string(kStats) + "JumpRow/JumpLabel"));
  // The badge went over to the big card.
  EXPECT_TRUE(ActiveSelf(std::string(kBig) + "Discount"));
  EXPECT_EQ(TextAt(std::string(kBig) + "Discount/Text"), "20%");
  // With stats again, the labels and values come back.
  ASSERT_TRUE(Click("Canvas/Shop/PurchasePanel/Window/CloseButton"));
  ASSERT_TRUE(Click(Card("Skin", kFrog)));
  EXPECT_EQ(TextAt(std::string(kStats) + "SpeedRow/SpeedLabel"), "Speed");
  EXPECT_TRUE(ActiveSelf(std::string(kStats) + "JumpRow/JumpLabel"));
  EXPECT_FALSE(ActiveSelf(std::string(kBig) + "Discount"));

  ASSERT_TRUE(Click(kBuy));
  ASSERT_TRUE(Active(kInfo));
  escape();
  EXPECT_FALSE(Active(kInfo));
  EXPECT_TRUE(Active("Canvas/Shop/PurchasePanel"));
  escape();
  EXPECT_FALSE(Active("Canvas/Shop/PurchasePanel"));
  EXPECT_TRUE(Active(std::string(kShop) + "Panel"));
  escape();
  EXPECT_FALSE(Active(std::string(kShop) + "Panel"));
  EXPECT_EQ(shop_->purchasesSent, 0);
}

TEST_F(ShopScreen, BuyingAnItemMarksItOwnedAndTakesItsPriceFromTheBalance) {
  ASSERT_TRUE(Click(std::string(kShop) + "OpenButton"));
  ASSERT_TRUE(Until([&] { return TextAt(kCoins) == std::to_string(kStartingCoins); }));
  ASSERT_NO_FATAL_FAILURE(AskToBuy(kFrog));
  // The purchase panel showed the card's details and bonuses.
  EXPECT_EQ(TextAt(std::string(kBig) + "PriceUi/PriceText"), "<sprite name=ZumCoin> 250");
  EXPECT_EQ(TextAt(std::string(kBig) + "Name"), "Frog");
  EXPECT_EQ(TextAt(std::string(kStats) + "SpeedRow/SpeedLabel"), "Speed");
  EXPECT_EQ(TextAt(std::string(kStats) + "SpeedRow/SpeedValue"), "+0");
  EXPECT_EQ(TextAt(std::string(kStats) + "JumpRow/JumpValue"), "+25");
  EXPECT_EQ(TextAt(kInfo), "Are you sure want to buy this item for <sprite name=ZumCoin> 250?");
  EXPECT_TRUE(Active(kCancel));

  ASSERT_TRUE(Click(kConfirm));
  ASSERT_TRUE(Until([&] { return TextAt(kInfo) == "Purchase Complete! :)"; })) << TextAt(kInfo);
  EXPECT_EQ(TextAt(std::string(kBuy) + "/Label"), "OWNED");
  EXPECT_FALSE(Usable(kBuy));
  EXPECT_FALSE(Active(kCancel));
  EXPECT_EQ(TextAt(std::string(kConfirm) + "/Label"), "OK!");

  // The profile is loaded again and the cards rebuilt from it; the other lists hear of it.
  ASSERT_TRUE(Until([&] { return shop_->cardBuilds == 2 && !shop_->purchasing; }));
  EXPECT_EQ(purchaseEvents_, 1);
  EXPECT_TRUE(Owns(game::ItemType::Skin, kFrog));
  EXPECT_EQ(profile_->zumCoin, kStartingCoins - 250);
  EXPECT_EQ(TextAt(Card("Skin", kFrog) + "/Owned"), "OWNED");
  EXPECT_FALSE(ActiveSelf(Card("Skin", kFrog) + "/PriceUi"));
  // The balance counts down to the new value.
  EXPECT_TRUE(Until([&] { return TextAt(kCoins) == std::to_string(kStartingCoins - 250); }));

  ASSERT_TRUE(Click(kConfirm));  // OK! closes the pop-up
  EXPECT_FALSE(Active(kInfo));
  // Opened again, the bought item's panel offers nothing to buy.
  ASSERT_TRUE(Click(Card("Skin", kFrog)));
  EXPECT_EQ(TextAt(std::string(kBuy) + "/Label"), "OWNED");
  EXPECT_FALSE(Usable(kBuy));
}

TEST_F(ShopScreen, AFingerOpensTheShopAndTheKeyboardBuysWithEnter) {
  // A tap, as on a phone: a finger down and up on the button, then on the card.
  auto tap = [&](const std::string& path) {
    auto at = engine::ScreenCenterOf(*app_, path);
    if (!at) return false;
    engine::DragTouch(*app_, 1, *at, *at, 1);
    Frames(1);
    return true;
  };
  ASSERT_TRUE(tap(std::string(kShop) + "OpenButton"));
  ASSERT_TRUE(Active(std::string(kShop) + "Panel"));
  ASSERT_TRUE(tap(Card("Skin", kFrog)));
  ASSERT_TRUE(Active("Canvas/Shop/PurchasePanel"));
  // Focus is on BUY!, then on the confirmation's purchase button: Enter twice buys.
  auto enter = [&] {
    engine::Input::Of(*app_).Scripted().TapKey(engine::Key::Return);
    Frames(2);
  };
  enter();
  ASSERT_TRUE(Active(kInfo));
  EXPECT_EQ(TextAt(kInfo), "Are you sure want to buy this item for <sprite name=ZumCoin> 250?");
  enter();
  ASSERT_TRUE(Until([&] { return TextAt(kInfo) == "Purchase Complete! :)"; })) << TextAt(kInfo);
  EXPECT_EQ(shop_->purchasesSent, 1);
}

TEST_F(ShopScreen, WithoutEnoughCoinsThePopUpSaysSoAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(AskToBuy(kAstronaut));
  ASSERT_TRUE(Click(kConfirm));
  EXPECT_EQ(TextAt(kInfo), "Sorry you dont have enough coins :(");
  EXPECT_FALSE(Active(kCancel));
  EXPECT_EQ(TextAt(std::string(kConfirm) + "/Label"), "OK!");
  EXPECT_EQ(shop_->purchasesSent, 0);
  EXPECT_EQ(game::BackendClient::Of(*app_).Http().InFlight(), 0u);
  ASSERT_TRUE(Click(kConfirm));
  EXPECT_FALSE(Active(kInfo));
  // The backend saw no purchase.
  Reload();
  EXPECT_EQ(profile_->zumCoin, kStartingCoins);
  EXPECT_FALSE(Owns(game::ItemType::Skin, kAstronaut));
}

TEST_F(ShopScreen, ARefusedPurchaseShowsTheBackendsMessageAndMarksNothingOwned) {
  // The item is bought elsewhere (another device) after the shop last loaded the profile.
  auto elsewhere = game::BackendClient::Of(*app_).PostForm(
      game::ShopManager::kBuyItemPath, {{"item_id", std::to_string(kFrog)}, {"item_type", "Skin"}});
  ASSERT_TRUE(Until([&] { return elsewhere.IsDone(); }));
  ASSERT_NE(elsewhere.Result().body.find("Item purchased"), std::string::npos)
      << elsewhere.Result().body;

  ASSERT_NO_FATAL_FAILURE(AskToBuy(kFrog));
  ASSERT_TRUE(Click(kConfirm));
  ASSERT_TRUE(Until([&] { return !shop_->purchasing; }));
  EXPECT_EQ(TextAt(kInfo), "Purchase Failed :(\nYou already own this item");
  EXPECT_EQ(TextAt(std::string(kBuy) + "/Label"), "BUY!");
  EXPECT_TRUE(Usable(kBuy));
  EXPECT_EQ(purchaseEvents_, 0);
  EXPECT_EQ(shop_->cardBuilds, 1);
  // Paid once, by the first purchase only.
  Reload();
  EXPECT_EQ(profile_->zumCoin, kStartingCoins - 250);
}

TEST_F(ShopScreen, ASecondPressWhileAPurchaseIsOnItsWaySendsNothingMore) {
  ASSERT_NO_FATAL_FAILURE(AskToBuy(kClown));
  // The backend is held still so that the first request is surely still on its way.
  ASSERT_EQ(kill(backend_->pid(), SIGSTOP), 0);
  frozen_ = true;
  ASSERT_TRUE(Click(kConfirm));
  EXPECT_TRUE(shop_->purchasing);
  ASSERT_TRUE(Click(kConfirm));
  ASSERT_TRUE(Click(kConfirm));
  EXPECT_EQ(shop_->purchasesSent, 1);
  EXPECT_EQ(game::BackendClient::Of(*app_).Http().InFlight(), 1u);
  frozen_ = false;
  ASSERT_EQ(kill(backend_->pid(), SIGCONT), 0);
  ASSERT_TRUE(Until([&] { return TextAt(kInfo) == "Purchase Complete! :)"; })) << TextAt(kInfo);
  ASSERT_TRUE(Until([&] { return !shop_->purchasing && shop_->cardBuilds == 2; }));
  EXPECT_EQ(shop_->purchasesSent, 1);
  EXPECT_EQ(profile_->zumCoin, kStartingCoins - 400);
  EXPECT_TRUE(Owns(game::ItemType::Skin, kClown));
}

TEST_F(ShopScreen, ABackendThatCannotBeReachedIsAFailedPurchaseNeverACompletedOne) {
  ASSERT_NO_FATAL_FAILURE(AskToBuy(kFrog));
  ASSERT_EQ(backend_->Stop(SIGTERM), 0);
  ASSERT_TRUE(Click(kConfirm));
  ASSERT_TRUE(Until([&] { return !shop_->purchasing; }));
  EXPECT_EQ(TextAt(kInfo).rfind("Purchase Failed :(\n", 0), 0u) << TextAt(kInfo);
  EXPECT_NE(TextAt(kInfo).find("could not be reached"), std::string::npos) << TextAt(kInfo);
  EXPECT_EQ(TextAt(std::string(kBuy) + "/Label"), "BUY!");
  EXPECT_TRUE(Usable(kBuy));
  EXPECT_FALSE(ActiveSelf(Card("Skin", kFrog) + "/Owned"));
  EXPECT_EQ(purchaseEvents_, 0);
  EXPECT_EQ(profile_->zumCoin, kStartingCoins);
}

}  // namespace

namespace {

// The whole game program, headless and driven through its screens (--client), with the real
// room service and backend programs: a new account signs in, reaches the lobby, opens the shop
// from its button and buys a skin; the shop and the lobby's balance show what the backend took.
class ShopProgram : public ::testing::Test {
 protected:
  using Json = nlohmann::json;

  void SetUp() override {
    nlohmann::json config = BackendSettings();
    fs::path settings = folder_.path() / "backend.json";
    std::ofstream(settings) << config.dump();
    int port = e2e::FreeUdpPort();
    rooms_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{PARTYRUN_ROOMS_BIN, "--port", std::to_string(port), "--bind",
                                 "127.0.0.1", "--region", "asia"});
    ASSERT_TRUE(e2e::AwaitListening(*rooms_, 10s)) << rooms_->Output();
    std::string url = StartBackend(backend_, folder_.path(), settings);
    ASSERT_FALSE(url.empty()) << backend_->Output();
    game_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{PARTYRUN_BINARY, "--headless", "--client", "--backend", url,
                                 "--rooms", "127.0.0.1:" + std::to_string(port), "--user-data",
                                 (folder_.path() / "game").string(), "--seed", "5"});
  }

  void TearDown() override {
    if (!game_) return;
    game_->Send("quit");
    game_->WaitFor([](const std::string& l) { return l.find("\"done\"") != std::string::npos; },
                   10s);
    game_->Stop(SIGTERM);
  }

  // Waits for an output line of the event kind that satisfies the check.
  bool Wait(const std::string& event, const std::function<bool(const Json&)>& check,
            std::chrono::milliseconds wait = 30s) {
    return game_
        ->WaitFor(
            [&](const std::string& text) {
              auto parsed = Json::parse(text, nullptr, false);
              return parsed.is_object() && parsed.value("event", "") == event && check(parsed);
            },
            wait)
        .has_value();
  }
  // Asks for the text at a path until it reads `want`.
  bool TextBecomes(const std::string& path, const std::string& want) {
    for (int i = 0; i < 60; ++i) {
      game_->Send("text " + path);
      std::string seen;
      if (!Wait("text", [&](const Json& s) {
            seen = s.value("text", "");
            return s.value("path", "") == path;
          })) {
        return false;
      }
      if (seen == want) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  testing_support::TempDir folder_;
  std::unique_ptr<e2e::ChildProcess> rooms_;
  std::unique_ptr<e2e::ChildProcess> backend_;
  std::unique_ptr<e2e::ChildProcess> game_;
};

TEST_F(ShopProgram, ANewPlayerBuysASkinFromTheLobbysShop) {
  ASSERT_TRUE(Wait("state", [](const Json& s) { return s["scene"] == "AuthUser"; }))
      << game_->Output();
  game_->Send("register buyer buyer@example.com secret-buyer");
  ASSERT_TRUE(Wait("state", [](const Json& s) { return s["warning"] == "Account Created!"; }))
      << game_->Output();
  game_->Send("signin buyer secret-buyer");
  ASSERT_TRUE(Wait(
      "state", [](const Json& s) { return s["scene"] == "Lobby" && s["profile"] == "buyer"; }, 60s))
      << game_->Output();
  ASSERT_TRUE(TextBecomes("Canvas/Balances/ZumCoin/Value", std::to_string(kStartingCoins)));

  const std::string card = std::string(kCards) + "Card_Skin_" + std::to_string(kFrog);
  game_->Send("click Canvas/Shop/OpenButton");
  game_->Send("click " + card);
  game_->Send(std::string("click ") + kBuy);
  ASSERT_TRUE(
      TextBecomes(kInfo, "Are you sure want to buy this item for <sprite name=ZumCoin> 250?"))
      << game_->Output();
  game_->Send(std::string("click ") + kConfirm);
  ASSERT_TRUE(TextBecomes(kInfo, "Purchase Complete! :)")) << game_->Output();
  ASSERT_TRUE(TextBecomes(card + "/Owned", "OWNED")) << game_->Output();
  EXPECT_TRUE(TextBecomes(kCoins, std::to_string(kStartingCoins - 250)));

  // Back in the lobby, its own balance shows the same.
  game_->Send(std::string("click ") + kConfirm);
  game_->Send("click Canvas/Shop/PurchasePanel/Window/CloseButton");
  game_->Send("click Canvas/Shop/Panel/Window/CloseButton");
  EXPECT_TRUE(TextBecomes("Canvas/Balances/ZumCoin/Value", std::to_string(kStartingCoins - 250)));
  EXPECT_EQ(game_->Output().find("\"event\":\"error\""), std::string::npos) << game_->Output();
}

}  // namespace
