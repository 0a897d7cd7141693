/*
 * Checks that a round's spawner gives every peer the same characters, with the same looks and
 * names, and says once per loaded scene that they are placed. The fixture builds a small track in
 * code, puts peers 0 and 1 in a room and gives each peer its match list; a test then loads the
 * track, ticks until the spawner's completion event has fired and compares what the peers see. The
 * looks are read from the characters' components, and the record of them from the room's
 * properties, which outlast a single scene.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/GameComponents.h"
#include "game/items/ItemCatalogue.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "tests/support/ContentWithFixture.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Vec3;
using testing_support::RoomHarness;

const std::vector<std::string> kMatchList = {"player0", "player1", "BotA", "BotB"};
// What the catalogue's Top Hat adds (Astronaut: +2 speed, +30 jump).
constexpr float kTopHatSpeed = 0.0f;
constexpr float kTopHatJump = 10.0f;

// How a test's room plays the track: its match list, the bots switch, content laid over the
// game's and fields of the track's spawner.
struct TrackSetup {
  std::vector<std::string> matchList = kMatchList;
  bool includeBots = true;
  std::string fixture;
  nlohmann::json spawnerFields = nlohmann::json::object();
};

// Builds the scene as a document: flat ground, a point far ahead tagged for the bots, and the
// spawner. All peers load the same document, so the spawner's network view has id 12 on each of
// them.
nlohmann::json Track(const TrackSetup& setup) {
  nlohmann::json points = nlohmann::json::array();
  for (int i = 0; i < 4; ++i) {
    // The four points stand side by side at x = -3, -1, 1 and 3, one for each name in the usual
    // match list, one unit above the ground's top at 0.
    points.push_back({{"position", {-3 + 2 * i, 1, 0}}, {"rotation", {0, 0, 0}}});
  }
  nlohmann::json fields = {{"spawnPoints", points}, {"spawnWaitSeconds", 3.0}};
  // Runs last, so a test's field replaces a default of the same name and the other defaults stay.
  fields.update(setup.spawnerFields);
  nlohmann::json spawner = {{"type", "SpawnPlayers"}, {"fields", fields}};
  return {{"objects",
           {{{"name", "Ground"},
             {"position", {0, -0.5, 0}},
             {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {60, 1, 60}}}}}}}},
            {{"name", "FirstPoint"}, {"tag", "BotDirPoint"}, {"position", {0, 0, 100}}},
            {{"name", "Spawner"},
             {"components", {{{"type", "NetworkView"}, {"fields", {{"viewId", 12}}}}, spawner}}}}}};
}

RoomHarness::Options TrackOptions(const TrackSetup& setup,
                                  const testing_support::ContentWithFixture* content) {
  RoomHarness::Options options;
  options.peers.peers = 3;
  // Without a fixture the option is left alone and the peers use the harness's own data folder.
  if (content) options.peers.dataDir = content->path();
  options.peers.registry = game::MakeGameRegistry();
  options.link.latencyMicros = 20'000;
  // The document is built once and held by the callback itself, so it does not depend on the setup
  // staying alive.
  options.peers.setUp = [track = Track(setup)](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::AppScope scope(app);
    app.scenes().AddSceneDocument("Track", track);
  };
  return options;
}

// What a peer sees of one character.
struct Look {
  std::string skin;
  std::string accessory;
  std::string effect;
  std::string tag;  // the name tag's text
  bool operator==(const Look&) const = default;
};

// Lets a failed comparison print the look in readable form, with the tag's text in quotes.
std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << look.skin << "/" << look.accessory << "/" << look.effect << " \"" << look.tag
             << "\"";
}

// Peers 0 and 1 play with two bots (peer 0 is the master); peer 2 joins the room later and
// watches. Player 0 wears chosen items, player 1 nothing chosen (the defaults).
class SpawnPlayersTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: the setup first, then the content that
  // reads it, then the harness that reads both. The later ones therefore use setup_, as the
  // parameter has been moved from by then. Destruction runs the other way, so the harness goes
  // while the content is still there.
  explicit SpawnPlayersTest(TrackSetup setup = {})
      : setup_(std::move(setup)),
        content_(setup_.fixture.empty()
                     ? nullptr
                     : std::make_unique<testing_support::ContentWithFixture>(setup_.fixture)),
        h_(TrackOptions(setup_, content_.get())) {}

  void SetUp() override {
    ASSERT_TRUE(h_.ConnectAll());
    net::RoomOptions room;
    room.maxPlayers = 20;
    room.keepObjects = true;
    h_.client(0).CreateRoom("track", room);
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(0).InRoom(); }, 200));
    h_.client(1).JoinRoom("track");
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(1).InRoom(); }, 200));
    // Peer 2 is prepared as well although it has not joined yet, so tests can bring it in later
    // with the same match list.
    for (int i = 0; i < 3; ++i) {
      h_.peers().With(i, [&](engine::App& app) {
        app.Instantiate("RunTimeManager");
        auto* match = RunTimeManager::Instance();
        ASSERT_NE(match, nullptr);
        match->UseMatchList(setup_.matchList);
        match->includeBots = setup_.includeBots;
        // Leaves only this peer's callback. The lines after it dress player 0, and player 1 stays
        // with nothing chosen.
        if (i != 0) return;
        const ItemCatalogue& catalogue = ItemCatalogue::Of(app);
        match->skinData = catalogue.FindSkin("Astronaut");
        match->accessoryData = catalogue.FindAccessory("Top Hat");
        match->effectData = catalogue.FindEffect("Sparkles");
        ASSERT_TRUE(match->skinData && match->accessoryData && match->effectData);
      });
    }
  }

  // Loads the track on the given peers and counts from zero again, so in a second round Started
  // speaks of the new scene. The listener goes on the spawner just loaded, before the next tick,
  // because a new load brings a new spawner without one.
  void LoadTrack(std::vector<int> peers = {0, 1}) {
    for (int i : peers) {
      h_.peers().With(i, [](engine::App& app) { app.scenes().LoadSceneImmediately("Track"); });
      completions_[i] = 0;
      Spawner(i)->spawnComplete.AddListener([this, i] { ++completions_[i]; });
    }
  }

  SpawnPlayers* Spawner(int peer) {
    auto* spawner = h_.app(peer).Find("Spawner");
    return spawner ? spawner->GetComponent<SpawnPlayers>() : nullptr;
  }

  // True once each given peer's spawner has fired at least once. A peer that never loaded the
  // track reads as 0 and keeps this false.
  bool Started(std::vector<int> peers = {0, 1}) {
    for (int i : peers) {
      if (completions_[i] == 0) return false;
    }
    return true;
  }

  // The peer's characters by the round's name for them (their NameTag).
  std::map<std::string, Look> Looks(int peer) {
    // Characters that share a name fall into one entry, so a map of the expected size also shows
    // that no character was built twice in another's place. An item that is not set leaves its
    // text empty.
    std::map<std::string, Look> found;
    for (auto* character : h_.app(peer).FindObjectsWithTag("Player")) {
      Look look;
      if (auto* skin = character->GetComponent<PlayerSkin>()) {
        if (skin->mySkinData) look.skin = skin->mySkinData->property.itemName;
        if (skin->myAccessoryData) look.accessory = skin->myAccessoryData->property.itemName;
        if (skin->myEffectData) look.effect = skin->myEffectData->property.itemName;
      }
      // The key and this text come from two different components, so a bot that carried its
      // owner's name would show up as a key and a tag that differ.
      if (auto* tag = character->GetComponent<PlayerName>()) look.tag = tag->Name();
      auto* name = character->GetComponent<NameTag>();
      found[name ? name->text : ""] = look;
    }
    return found;
  }

  // The peer must be in a room. A null means that the room has no such property.
  const std::string* RoomText(int peer, const std::string& key) {
    const auto& properties = h_.client(peer).CurrentRoom()->options.properties;
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : it->second.Get<std::string>();
  }

  TrackSetup setup_;
  // Declared before the harness, whose peers read it while it is built.
  std::unique_ptr<testing_support::ContentWithFixture> content_;
  RoomHarness h_;
  // Per peer: how often the spawner of the track it loaded last said every character is placed.
  std::map<int, int> completions_;
};

TEST_F(SpawnPlayersTest, EveryCharacterLooksAndIsNamedTheSameOnEveryPeerAlsoOnALateOne) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  // The event comes from each peer's own spawner, and calls still on the 20 ms link need some
  // ticks to arrive.
  h_.Tick(30);
  auto master = Looks(0);
  ASSERT_EQ(master.size(), kMatchList.size());
  EXPECT_EQ(master.at("player0"), (Look{"Astronaut", "Top Hat", "Sparkles", "player0"}));
  EXPECT_EQ(master.at("player1"), (Look{"Classic", "", "Dust", "player1"}))
      << "nothing chosen: the default skin and effect, no accessory";
  for (const char* bot : {"BotA", "BotB"}) {
    EXPECT_EQ(master.at(bot).tag, bot) << "the bot's own name on its tag, not its owner's";
    EXPECT_FALSE(master.at(bot).skin.empty()) << bot;
    EXPECT_EQ(master.at(bot).accessory, "") << bot;
  }
  EXPECT_EQ(Looks(1), master);

  h_.peers().With(2, [](engine::App& app) { app.scenes().LoadSceneImmediately("Track"); });
  // The track is loaded before the join, so the characters replayed by the room arrive in a scene
  // that is already there.
  h_.client(2).JoinRoom("track");
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(2).InRoom() && Looks(2).size() == 4; }, 300));
  h_.Tick(60);  // the room's replay of the calls
  EXPECT_EQ(Looks(2), master) << "the peer that joined later";
  // The skin's and accessory's bonuses from the first frame, on every copy; bots run as their
  // template says.
  for (int peer : {0, 1, 2}) {
    for (auto* character : h_.app(peer).FindObjectsWithTag("Player")) {
      const std::string& name = character->GetComponent<NameTag>()->text;
      auto* movement = character->GetComponent<PlayerMovement>();
      // For player0 that is 12 + 2 + 0 = 14, and the jump on the next line is 700 + 30 + 10 = 740;
      // everyone else keeps 12 and 700.
      float speed = name == "player0" ? 12.0f + 2.0f + kTopHatSpeed : 12.0f;
      float jump = name == "player0" ? 700.0f + 30.0f + kTopHatJump : 700.0f;
      EXPECT_FLOAT_EQ(movement->maxSpeed, speed) << name << " on peer " << peer;
      EXPECT_FLOAT_EQ(movement->jumpForce, jump) << name << " on peer " << peer;
    }
  }
  EXPECT_EQ(Looks(2).count("player2"), 0u) << "it watches: its player is not in the list";

  // The room's record of who wore what, kept for the match.
  EXPECT_EQ(*RoomText(2, "Skin_player0"), "Astronaut");
  EXPECT_EQ(*RoomText(2, "Accessory_player0"), "Top Hat");
  EXPECT_EQ(RoomText(2, "Accessory_player1"), nullptr) << "no accessory, no property";
  EXPECT_EQ(*RoomText(2, "Skin_BotA"), master.at("BotA").skin);
  EXPECT_EQ(*RoomText(2, "Accessory_BotA"), "");
}

TEST_F(SpawnPlayersTest, ABotKeepsItsFirstRoundLookInTheNextRound) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  h_.Tick(30);
  auto first = Looks(0);
  // The same room, the next round's scene: the players change what they wear, the bots do not.
  h_.peers().With(0, [&](engine::App& app) {
    RunTimeManager::Instance()->skinData = ItemCatalogue::Of(app).FindSkin("Frog");
  });
  LoadTrack();
  // The event alone is not enough here: peer 1 must also hold all four characters of the new scene
  // before the looks are compared.
  ASSERT_TRUE(h_.RunUntil([&] { return Started() && Looks(1).size() == 4; }, 300));
  h_.Tick(30);
  for (int peer : {0, 1}) {
    auto second = Looks(peer);
    for (const char* bot : {"BotA", "BotB"}) EXPECT_EQ(second.at(bot), first.at(bot)) << peer;
    EXPECT_EQ(second.at("player0").skin, "Frog") << "a player dresses each round";
  }
  // The record is written once per match, so after the second round it says Astronaut while the
  // character wears Frog. A player's look therefore cannot be read back from it.
  EXPECT_EQ(*RoomText(1, "Skin_player0"), "Astronaut") << "the first value stays for the match";
}

// The master itself writes this record, so it counts as the bot's look and each of its three names
// is looked up and missed. Skin and effect then fall back to the defaults and the accessory to
// none.
TEST_F(SpawnPlayersTest, ItemNamesTheCatalogueDoesNotKnowFallBackToTheDefaults) {
  // A bot's look from an earlier round that names items no longer in the catalogue.
  h_.client(0).SetRoomProperties({{"Skin_BotA", net::Value(std::string("Gone Skin"))},
                                  {"Accessory_BotA", net::Value(std::string("Gone Hat"))},
                                  {"Effect_BotA", net::Value(std::string("Gone Sparks"))}});
  h_.Tick(10);
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  h_.Tick(30);
  for (int peer : {0, 1}) {
    EXPECT_EQ(Looks(peer).at("BotA"), (Look{"Classic", "", "Dust", "BotA"})) << peer;
  }
}

// Uses the same kind of record as the test before, but written by a peer that owns neither
// character. The master must dress the bot afresh, and both owners' values must replace the ones
// written early.
TEST_F(SpawnPlayersTest, ALookWrittenByAnotherPeerIsNotTakenForThatNicknames) {
  // Player 1's peer writes the records of player 0 and of a bot before the round.
  h_.client(1).SetRoomProperties({{"Skin_player0", net::Value(std::string("Frog"))},
                                  {"Skin_BotA", net::Value(std::string("Frog"))},
                                  {"Accessory_BotA", net::Value(std::string("Crown"))},
                                  {"Effect_BotA", net::Value(std::string("Flames"))}});
  h_.Tick(10);
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  h_.Tick(30);
  auto master = Looks(0);
  // The early record named a Crown, so a bare head shows that it was not used. The skin is
  // compared further down with what the master's bot wears, not with a fixed name.
  EXPECT_EQ(master.at("BotA").accessory, "") << "the master dressed its bot itself";
  EXPECT_EQ(Looks(1), master);
  for (int peer : {0, 1}) {
    EXPECT_EQ(*RoomText(peer, "Skin_player0"), "Astronaut")
        << "player 0 wrote its own, peer " << peer;
    EXPECT_EQ(*RoomText(peer, "Skin_BotA"), master.at("BotA").skin) << peer;
    EXPECT_EQ(*RoomText(peer, "Accessory_BotA"), "") << peer;
  }
}

// Peer 1 is in the room and in the match list but has no track loaded. The spawner waits
// spawnWaitSeconds for it, 3 seconds here, so nothing may be complete after the first 60 ticks,
// and the event must come within the 400 that follow.
TEST_F(SpawnPlayersTest, AfterTheWaitTheMasterPlacesTheCharactersPresent) {
  LoadTrack({0});  // player1's peer never builds its character
  h_.Tick(60);
  EXPECT_EQ(completions_[0], 0) << "still waiting for player1";
  ASSERT_TRUE(h_.RunUntil([&] { return Started({0}); }, 400));
  h_.Tick(10);
  EXPECT_EQ(completions_[0], 1) << "once per scene";
  auto characters = h_.app(0).FindObjectsWithTag("Player");
  // Player 0 and the two bots, which the master builds itself; player1 is missing.
  ASSERT_EQ(characters.size(), 3u);
  for (auto* character : characters) {
    Vec3 at = character->transform().position();
    // The points are at height 1, and the margin of half a unit allows for movement in the ticks
    // since the placing.
    EXPECT_NEAR(at.y, 1.0f, 0.5f) << character->name() << " on a spawn point";
  }
}

TEST_F(SpawnPlayersTest, AWatchingPlayerSpawnsNothingAndIsCountedOnEveryPeer) {
  // player2 was eliminated earlier in the match: it is in the room but not in the match list.
  h_.client(2).JoinRoom("track");
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(2).InRoom(); }, 200));
  LoadTrack({0, 1, 2});
  ASSERT_TRUE(h_.RunUntil([&] { return Started({0, 1, 2}); }, 300));
  h_.Tick(30);
  for (int peer : {0, 1, 2}) {
    // Three players are in the room and two of them are in the match list, which leaves one.
    EXPECT_EQ(Spawner(peer)->realPlayerNotQualified, 1) << "peer " << peer;
    EXPECT_EQ(Looks(peer).size(), kMatchList.size()) << "peer " << peer;
    EXPECT_EQ(Looks(peer).count("player2"), 0u) << "peer " << peer;
  }
}

class SpawnPlayersWithoutBotsTest : public SpawnPlayersTest {
 protected:
  // The values follow the order of TrackSetup's fields: two players as the whole match list, bots
  // switched off, no fixture and no changed spawner fields.
  SpawnPlayersWithoutBotsTest()
      : SpawnPlayersTest({{"player0", "player1"}, false, "", nlohmann::json::object()}) {}
};

TEST_F(SpawnPlayersWithoutBotsTest, NoBotIsSpawnedAndTheBotNamesStayEmpty) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  h_.Tick(30);
  for (int peer : {0, 1}) {
    auto looks = Looks(peer);
    EXPECT_EQ(looks.size(), 2u) << "peer " << peer;
    EXPECT_EQ(looks.count("player0") + looks.count("player1"), 2u) << "peer " << peer;
    EXPECT_TRUE(Spawner(peer)->botNames.empty()) << "peer " << peer;
    EXPECT_FALSE(Spawner(peer)->spawnBots) << "peer " << peer;
    EXPECT_EQ(completions_[peer], 1) << "peer " << peer;
    for (auto* character : h_.app(peer).FindObjectsWithTag("Player")) {
      EXPECT_FALSE(character->GetComponent<PlayerMovement>()->isBot) << character->name();
    }
  }
  EXPECT_EQ(RoomText(0, "Skin_BotA"), nullptr);
}

// A scene whose spawner dresses from folders of its own: a season's skins, of which one is sold
// only on the web.
class SpawnPlayersFromOtherFoldersTest : public SpawnPlayersTest {
 protected:
  // The fixture lays the folder over the game's data, and the PATH_SKIN field, merged in by Track,
  // points this one spawner at it.
  SpawnPlayersFromOtherFoldersTest()
      : SpawnPlayersTest({kMatchList, true, "spawnlooks", {{"PATH_SKIN", "DATA/Event Skins"}}}) {}
};

TEST_F(SpawnPlayersFromOtherFoldersTest, CharactersWearOnlyTheSkinsOfTheSpawnersFolder) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Started(); }, 300));
  h_.Tick(30);
  std::vector<std::string> read;
  for (const auto& skin : Spawner(0)->skinsData) read.push_back(skin->property.itemName);
  // Ghost is read along with the others, yet the bots below may wear only Classic or Frog: being
  // in the folder does not make a skin one for bots.
  EXPECT_EQ(read, (std::vector<std::string>{"Classic", "Frog", "Ghost"}));
  for (int peer : {0, 1}) {
    auto looks = Looks(peer);
    EXPECT_EQ(looks.at("player0").skin, "Classic")
        << "Astronaut is not in the folder: the folder's default skin";
    EXPECT_EQ(looks.at("player0").accessory, "Top Hat") << "accessories from the usual folder";
    for (const char* bot : {"BotA", "BotB"}) {
      EXPECT_TRUE(looks.at(bot).skin == "Classic" || looks.at(bot).skin == "Frog")
          << bot << " wears " << looks.at(bot).skin << " on peer " << peer;
    }
  }
}

}  // namespace
}  // namespace game::testing
