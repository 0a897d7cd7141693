// The lobby's customisation screen of real content, driven through the UI's event routing as a
// player would: what it equips goes to the match state and the backend, and in the next match
// the other peer sees the player's character wear it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/BackendConfig.h"
#include "game/customise/CustomizeItemPanel.h"
#include "game/customise/CustomizeManager.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "game/player/NameTag.h"
#include "tests/game/customise/BackendWait.h"
#include "tests/support/RoomHarness.h"
#include "tests/support/ScriptedBackend.h"

namespace game {
namespace {

using testing_support::RoomHarness;
using testing_support::ScriptedBackend;

constexpr const char* kOpen = "CustomizeCanvas/OpenButton";
constexpr const char* kScreen = "CustomizeCanvas/Screen";
// A prefix: the tab's number is appended, 1 for accessories and 2 for emotes. The screen opens on
// the skins.
constexpr const char* kTabs = "CustomizeCanvas/Screen/Sheet/Tabs/Tab";
constexpr const char* kName = "CustomizeCanvas/Screen/ItemName";

nlohmann::json Track() {
  nlohmann::json points = nlohmann::json::array();
  for (int i = 0; i < 2; ++i) {
    // The two spawn points lie at x -2 and x 2, one for each player in the match.
    points.push_back({{"position", {-2 + 4 * i, 1, 0}}, {"rotation", {0, 0, 0}}});
  }
  // The spawner waits 3 seconds, so a test that loads the track must run longer than that before
  // it looks for characters.
  nlohmann::json spawner = {{"type", "SpawnPlayers"},
                            {"fields", {{"spawnPoints", points}, {"spawnWaitSeconds", 3.0}}}};
  return {{"objects",
           {{{"name", "Ground"},
             {"position", {0, -0.5, 0}},
             {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {60, 1, 60}}}}}}}},
            {{"name", "FirstPoint"}, {"tag", "BotDirPoint"}, {"position", {0, 0, 100}}},
            {{"name", "Spawner"},
             {"components", {{{"type", "NetworkView"}, {"fields", {{"viewId", 12}}}}, spawner}}}}}};
}

// Searches the current App, so it has to be called inside peers().With. The fixture's Manager()
// names peer 0 itself and can be called anywhere.
CustomizeManager* FindManager() {
  return engine::App::current().FindObjectOfType<CustomizeManager>();
}

// Player 0's account: what every new account owns, plus what it bought.
const std::vector<std::string> kBought = {"Skin_3", "Accessory_2", "Emote_2"};

// Two connected peers with physics and UI, each holding an account profile filled in by hand. Peer
// 0 is the one whose screen is operated; peer 1 is there to see the result in a match.
class CustomiseScreen : public ::testing::Test {
 protected:
  CustomiseScreen() {
    RoomHarness::Options options;
    options.peers.peers = 2;
    options.peers.registry = MakeGameRegistry();
    options.service.client.regions = {{"asia", RoomHarness::kAddress}};
    // The track is built once and kept in the callback, so both peers load the same document with
    // the same view ids.
    options.peers.setUp = [this, track = Track()](engine::App& app, int) {
      app.AddService(std::make_unique<engine::Physics>(app));
      engine::InstallAnimation(app);
      engine::Input::Of(app);
      engine::InstallUi(app);
      app.settings().Set(BackendConfig::kBaseUrlKey, backend_.BaseUrl());
      engine::AppScope scope(app);
      app.scenes().AddSceneDocument("Track", track);
    };
    // h_ is read when a tick runs, not when this callback is made, so no tick may happen before
    // the assignment below has finished.
    options.peers.beforeTick = [this](int64_t) { AnswerRequestsInFlight(h_->peers()); };
    h_ = std::make_unique<RoomHarness>(std::move(options));
  }

  void SetUp() override {
    ASSERT_TRUE(h_->ConnectAll());
    for (int i = 0; i < 2; ++i) {
      h_->peers().With(i, [&](engine::App& app) {
        app.Instantiate("RunTimeManager");
        auto& holder = app.CreateObject("GameDataManager");
        // Keeps the profile alive when the lobby, and later the track, replaces the scene.
        app.DontDestroyOnLoad(holder);
        auto& profile = holder.AddComponent<GameDataManager>();
        std::vector<std::string> owned = {"Skin_6",  "Emote_0",     "Emote_1", "Emote_3",
                                          "Emote_5", "Animation_0", "Effect_0"};
        // Only peer 0 owns the extra items, so wearing one of them in the match has to come from
        // its choice.
        if (i == 0) owned.insert(owned.end(), kBought.begin(), kBought.end());
        ProfileData reply;
        reply.success = true;
        // The first three entries are the active skin, accessory and emotes: skin 6 (Classic), no
        // accessory (-1), and emotes 1, 3, 5, 0 in slots 0 to 3.
        reply.data = {"6", "-1", "1,3,5,0", "0", "0", "100"};
        reply.items = owned;
        for (const auto& entry : owned) {
          // The parse result is used without a check, so each entry must have the form type,
          // underscore, number, as in "Skin_6".
          profile.ownedItems.push_back(*GameDataManager::ParseOwnedItem(entry));
        }
        profile.profileData = reply;
        // Marks the hand-made profile as ready, as if it had been read from the backend.
        profile.isLoaded = true;
      });
    }
  }

  engine::App& app(size_t i) { return h_->app(i); }
  CustomizeManager* Manager() { return app(0).FindObjectOfType<CustomizeManager>(); }
  bool Active(const std::string& path) {
    engine::GameObject* object = app(0).Find(path);
    // A missing object counts as inactive, and so does one whose parent is switched off.
    return object && object->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    engine::GameObject* object = app(0).Find(path);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    // Written in angle brackets so that a missing text cannot be mistaken for the item name
    // "None".
    return text ? text->text : "<none>";
  }
  bool Click(const std::string& path) {
    bool clicked = false;
    h_->peers().With(0, [&](engine::App& a) { clicked = engine::ClickButton(a, path); });
    return clicked;
  }
  // Finds cards on hidden tabs as well. Null means that the list has no such card, which is how
  // the tests recognise an item the player does not own.
  CustomizeItemPanel* Card(ItemType type, int id) {
    for (CustomizeItemPanel* card : Manager()->Cards()) {
      if (card->itemType == type && card->itemId == id) return card;
    }
    return nullptr;
  }
  // Presses a card where it shows on the screen.
  bool Tap(ItemType type, int id) {
    CustomizeItemPanel* card = Card(type, id);
    // A player cannot press a card that is hidden, so this reports failure instead of pressing it.
    if (!card || !card->gameObject().activeInHierarchy()) return false;
    std::optional<engine::Vec2> at;
    h_->peers().With(0, [&](engine::App& a) {
      // Layouts are brought up to date first; after a rebuild or a change of tab the card's frame
      // could still be the old one.
      engine::Canvas::UpdateAllLayouts(a);
      auto* canvas = engine::Canvas::RootCanvasOf(card->gameObject());
      auto frame = engine::RectTransform::FrameOf(card->gameObject());
      // The middle of the card is turned from canvas units into screen units, since the press is
      // made at a point on the screen and not on the card object.
      if (canvas && frame) at = canvas->CanvasToScreen(frame->CanvasRect()).center();
    });
    if (!at) return false;
    h_->peers().With(0, [&](engine::App& a) { engine::ClickAt(a, *at); });
    return true;
  }
  std::vector<std::string> SetProfileBodies() {
    std::vector<std::string> bodies;
    for (const auto& request : backend_.Requests()) {
      if (request.path == "/api/user/setprofile") bodies.push_back(request.body);
    }
    return bodies;
  }
  // Looks through all requests heard so far, so a match may be an old one. Use it for a body that
  // the test has not caused earlier.
  bool Heard(const std::string& body) {
    return h_->RunUntil(
        [&] {
          auto bodies = SetProfileBodies();
          return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
        },
        300);
  }
  // The starting point of the tests below: peer 0 in the lobby with the screen open on the skins.
  void OpenLobbyScreen() {
    h_->peers().With(0, [](engine::App& a) { a.scenes().LoadSceneImmediately("Lobby"); });
    // The item list is not ready as soon as the scene is loaded, so this waits for the manager to
    // report its first build.
    ASSERT_TRUE(h_->RunUntil([&] { return Manager() && Manager()->listBuilds() > 0; }, 300));
    h_->Tick(2);
    ASSERT_TRUE(Active(kOpen));
    ASSERT_FALSE(Active(kScreen));
    ASSERT_TRUE(Click(kOpen));
    ASSERT_TRUE(Active(kScreen));
    EXPECT_FALSE(Active(kOpen));
    EXPECT_FALSE(Active("Canvas/MainPanel")) << "the lobby's controls step aside";
  }

  ScriptedBackend backend_;
  std::unique_ptr<RoomHarness> h_;
};

TEST_F(CustomiseScreen, ABoughtItemEquippedOnTheScreenIsWornOnAnotherPeerInTheNextMatch) {
  OpenLobbyScreen();
  h_->peers().RunSeconds(0.4);
  // Compared exactly, so the camera must have finished its move within the 0.4 seconds and not
  // just be near the target.
  EXPECT_EQ(app(0).FindWithTag("MainCamera")->transform().position(), Manager()->canTargetPos)
      << "the camera moved to the preview";
  // The Skin tab lists the owned skins only, the chosen one unusable.
  ASSERT_NE(Card(ItemType::Skin, 6), nullptr);
  EXPECT_TRUE(Card(ItemType::Skin, 6)->chosen());
  EXPECT_EQ(Card(ItemType::Skin, 0), nullptr) << "Tiger is not owned";
  EXPECT_EQ(TextAt(kName), "Classic");

  ASSERT_TRUE(Tap(ItemType::Skin, 3));
  EXPECT_EQ(TextAt(kName), "Astronaut");
  EXPECT_TRUE(Card(ItemType::Skin, 3)->chosen());
  EXPECT_FALSE(Card(ItemType::Skin, 6)->chosen());
  auto* preview = app(0).Find("Character")->GetComponent<PlayerSkin>();
  ASSERT_NE(preview->mySkinData, nullptr);
  EXPECT_EQ(preview->mySkinData->property.itemName, "Astronaut") << "the preview wears it";

  ASSERT_TRUE(Click(std::string(kTabs) + "1"));
  // Changing tabs hides the other tab's cards but keeps them in the list.
  EXPECT_FALSE(Card(ItemType::Skin, 3)->gameObject().activeInHierarchy());
  // The name follows the open tab: the profile has no accessory, so the skin's name gives way to
  // "None".
  EXPECT_EQ(TextAt(kName), "None");
  ASSERT_TRUE(Tap(ItemType::Accessory, 2));
  EXPECT_EQ(TextAt(kName), "Top Hat");

  // Escape closes the screen, and only the screen.
  h_->peers().With(0, [](engine::App& a) {
    engine::Input::Of(a).Scripted().PressKey(engine::Key::Escape);
    // Ticks peer 0 alone, so that the key press is handled before the checks.
    a.Tick(2);
  });
  EXPECT_FALSE(Active(kScreen));
  EXPECT_TRUE(Active("Canvas/MainPanel"));
  // One press must not do two things: closing the screen may not also bring up the lobby's exit
  // dialog.
  EXPECT_FALSE(Active("Canvas/ExitDialog"));

  EXPECT_TRUE(Heard("activeSkin=3"));
  EXPECT_TRUE(Heard("activeAccessory=2"));
  auto* match = RunTimeManager::Instance();
  // Both peers have a RunTimeManager, so the one to check is fetched inside peer 0's With; it
  // replaces the pointer from the line before.
  h_->peers().With(0, [&](engine::App&) { match = RunTimeManager::Instance(); });
  ASSERT_NE(match->skinData, nullptr);
  EXPECT_EQ(match->skinData->property.itemName, "Astronaut");
  ASSERT_NE(match->accessoryData, nullptr);
  EXPECT_EQ(match->accessoryData->property.itemName, "Top Hat");

  // The next match: both players in one room, the map's spawner on each peer.
  for (int i = 0; i < 2; ++i) {
    h_->peers().With(i, [](engine::App&) {
      RunTimeManager::Instance()->UseMatchList({"player0", "player1"});
      // Without bots the two named players are the only characters to expect.
      RunTimeManager::Instance()->includeBots = false;
    });
  }
  net::RoomOptions room;
  room.maxPlayers = 20;
  h_->client(0).CreateRoom("match", room);
  // The room must exist before peer 1 can join it by name.
  ASSERT_TRUE(h_->RunUntil([&] { return h_->client(0).InRoom(); }, 200));
  h_->client(1).JoinRoom("match");
  ASSERT_TRUE(h_->RunUntil([&] { return h_->client(1).InRoom(); }, 200));
  for (int i = 0; i < 2; ++i) {
    h_->peers().With(i, [](engine::App& a) { a.scenes().LoadSceneImmediately("Track"); });
  }
  // Finds a character by the nickname on its name tag and gives null until both have arrived, so
  // it can also serve as the condition to wait for.
  auto lookOf = [&](size_t peer, const std::string& nickname) -> const PlayerSkin* {
    for (auto* character : app(peer).FindObjectsWithTag("Player")) {
      auto* tag = character->GetComponent<NameTag>();
      if (tag && tag->text == nickname) return character->GetComponent<PlayerSkin>();
    }
    return nullptr;
  };
  // The limit has to cover the spawner's 3 seconds as well as the time the characters take to
  // reach the other peer.
  ASSERT_TRUE(h_->RunUntil([&] { return lookOf(1, "player0") && lookOf(1, "player1"); }, 600));
  // A character and its name may be there before its look is, so the skin and accessory get some
  // more ticks.
  h_->Tick(30);
  const PlayerSkin* seen = lookOf(1, "player0");
  ASSERT_NE(seen->mySkinData, nullptr);
  EXPECT_EQ(seen->mySkinData->property.itemName, "Astronaut") << "as the other peer sees it";
  ASSERT_NE(seen->myAccessoryData, nullptr);
  EXPECT_EQ(seen->myAccessoryData->property.itemName, "Top Hat");
  const PlayerSkin* other = lookOf(1, "player1");
  // Skin 6 from its own profile, which shows that player 0's choice did not spill over to other
  // characters.
  EXPECT_EQ(other->mySkinData->property.itemName, "Classic") << "player 1 chose nothing";
  EXPECT_EQ(other->myAccessoryData, nullptr);
}

TEST_F(CustomiseScreen, TheNoneCardAndTheEmoteSlots) {
  OpenLobbyScreen();
  ASSERT_TRUE(Click(std::string(kTabs) + "1"));
  ASSERT_TRUE(Tap(ItemType::Accessory, 2));
  // The "None" card has id -1, the same value the profile uses for no accessory, and it is sent to
  // the backend like any other choice.
  ASSERT_TRUE(Tap(ItemType::Accessory, -1));
  EXPECT_EQ(TextAt(kName), "None");
  auto* preview = app(0).Find("Character")->GetComponent<PlayerSkin>();
  EXPECT_EQ(preview->myAccessoryData, nullptr) << "taken off the preview";
  EXPECT_TRUE(Heard("activeAccessory=-1"));

  ASSERT_TRUE(Click(std::string(kTabs) + "2"));
  EXPECT_TRUE(Active("CustomizeCanvas/Screen/Sheet/EmoteSlot"));
  // The profile's emotes are 1, 3, 5, 0, so slot 0 holds emote 1, whose name is Cheer.
  EXPECT_EQ(TextAt(kName), "Cheer") << "slot 0 chosen, emote 1 in it";
  // Emotes in a slot are not offered; Dash (2) is in none.
  EXPECT_FALSE(Card(ItemType::Emote, 3)->gameObject().activeInHierarchy());
  EXPECT_TRUE(Card(ItemType::Emote, 2)->gameObject().activeInHierarchy());
  ASSERT_TRUE(Tap(ItemType::Emote, 2));
  // The whole slot list is sent, not just the changed slot: 1,3,5,0 becomes 2,3,5,0, with each
  // comma encoded as %2C.
  EXPECT_TRUE(Heard("activeEmote=2%2C3%2C5%2C0"));
  EXPECT_FALSE(Card(ItemType::Emote, 2)->gameObject().activeInHierarchy()) << "now in slot 0";
  EXPECT_TRUE(Card(ItemType::Emote, 1)->gameObject().activeInHierarchy()) << "out of its slot";

  // An emote another slot holds cannot be written into the chosen one as well.
  CustomizeManager* manager = Manager();
  std::shared_ptr<const EmoteData> laugh;
  for (const auto& emote : manager->emotesData) {
    // Emote 3 sits in slot 1, so it is taken while slot 0 is the chosen one.
    if (emote->property.itemId == 3) laugh = emote;
  }
  ASSERT_NE(laugh, nullptr);
  h_->peers().With(0, [&](engine::App&) {
    // Called directly because the card of a slotted emote is hidden and cannot be tapped. The
    // refusal must leave all four slots as they were.
    EXPECT_FALSE(manager->ApplyEmote(laugh));
    std::vector<int> ids;
    for (const auto& emote : RunTimeManager::Instance()->emoteData) {
      ids.push_back(emote->property.itemId);
    }
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 5, 0}));
  });
}

TEST_F(CustomiseScreen, AChoiceStillBeingSentOutlivesAnOlderProfile) {
  OpenLobbyScreen();
  backend_.Stop();  // the backend cannot be reached: the change is retried
  ASSERT_TRUE(Tap(ItemType::Skin, 3));
  // Gives the first attempt time to fail, so the choice is now waiting to be sent again.
  h_->peers().RunSeconds(1.0);
  // The profile is read again (back from a match) and still says skin 6.
  h_->peers().With(0, [](engine::App&) {
    // With the match state cleared, the skin has to be worked out anew. The profile offers 6 and
    // the unsent choice 3, and the unsent one must win.
    RunTimeManager::Instance()->skinData = nullptr;
    FindManager()->LoadItemsData();
  });
  // Counted after the reload was asked for: the rebuild comes in a later tick, and the wait ends
  // when the count has grown.
  int builds = Manager()->listBuilds();
  ASSERT_TRUE(h_->RunUntil([&] { return Manager()->listBuilds() > builds; }, 60));
  h_->Tick(2);
  auto* match = RunTimeManager::Instance();
  h_->peers().With(0, [&](engine::App&) { match = RunTimeManager::Instance(); });
  ASSERT_NE(match->skinData, nullptr);
  EXPECT_EQ(match->skinData->property.itemName, "Astronaut") << "the player's last choice";
  EXPECT_TRUE(Card(ItemType::Skin, 3)->chosen());
}

TEST_F(CustomiseScreen, TheKeyboardReachesACardWithTabAndEquipsItWithEnter) {
  OpenLobbyScreen();
  // Taken once before the loop; this holds because moving the selection does not rebuild the list.
  engine::GameObject* astronaut = &Card(ItemType::Skin, 3)->gameObject();
  bool reached = false;
  // One press and one tick per pass, until the card is selected. The limit of 40 ends the loop if
  // Tab goes round without reaching it.
  for (int press = 0; press < 40 && !reached; ++press) {
    h_->peers().With(0, [&](engine::App& a) {
      engine::Input::Of(a).Scripted().PressKey(engine::Key::Tab);
      a.Tick(1);
      reached = engine::EventSystem::Of(a).selected() == astronaut;
    });
  }
  ASSERT_TRUE(reached) << "Tab moves through the screen's buttons to the card";
  h_->peers().With(0, [](engine::App& a) {
    // Return acts on the selected object, so no screen position is involved here, unlike in Tap.
    engine::Input::Of(a).Scripted().PressKey(engine::Key::Return);
    a.Tick(2);
  });
  EXPECT_TRUE(Card(ItemType::Skin, 3)->chosen());
  EXPECT_EQ(TextAt(kName), "Astronaut");
  EXPECT_TRUE(Heard("activeSkin=3"));
}

TEST_F(CustomiseScreen, APurchaseRebuildsTheListWithTheNewItem) {
  OpenLobbyScreen();
  EXPECT_EQ(Card(ItemType::Skin, 0), nullptr);
  int builds = Manager()->listBuilds();
  h_->peers().With(0, [](engine::App&) {
    auto* profile = GameDataManager::Instance();
    // The item is added before the event is raised, because the rebuild the event causes reads the
    // owned items.
    profile->ownedItems.push_back(*GameDataManager::ParseOwnedItem("Skin_0"));
    profile->itemsPurchased.Invoke();
  });
  // The event only leads to a rebuild in the ticks that follow, so the build count from before the
  // purchase is what to wait on.
  ASSERT_TRUE(h_->RunUntil([&] { return Manager()->listBuilds() > builds; }, 60));
  h_->Tick(2);
  // Card looks the item up again after the rebuild; a card pointer kept from before it should not
  // be used.
  ASSERT_NE(Card(ItemType::Skin, 0), nullptr) << "Tiger, just bought";
  EXPECT_TRUE(Card(ItemType::Skin, 6)->chosen()) << "what was worn stays chosen";
  ASSERT_TRUE(Tap(ItemType::Skin, 0));
  EXPECT_TRUE(Heard("activeSkin=0"));
}

}  // namespace
}  // namespace game
