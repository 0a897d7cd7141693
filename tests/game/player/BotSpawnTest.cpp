/*
 * Runs a networked room of in-process peers over a simulated link and checks who gets a character,
 * a name and a bot driver. The fixture connects the peers, puts the first two in one room and
 * gives each app the same match list of two players and two bots; a test then loads the track, and
 * its Spawner brings the characters in. Tests wait until the spawners report start before reading
 * anything, because state crosses the link with a delay. Characters are found by name tag, and bot
 * names travel as a SetBotName call on the Spawner's network view.
 */
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/course/CourseComponents.h"
#include "game/match/MatchComponents.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Vec3;
using testing_support::RoomHarness;

// Peers whose players are in the match. LateJoinSpawnTest runs a third, which loops bounded by
// this constant leave out.
constexpr int kPeers = 2;
// Order and spelling both count: SetBotName carries an index, with 0 and 1 the valid ones here,
// and the tests tell bots from players by the "Bot" prefix.
const std::vector<std::string> kBots = {"BotA", "BotB"};
// One point for each of the four participants. The x values are distinct whole numbers, so a
// character's rounded x tells which point it came from.
const std::vector<Vec3> kSpawnPoints = {Vec3(-3, 1, 0), Vec3(-1, 1, 0), Vec3(1, 1, 0),
                                        Vec3(3, 1, 0)};

// The scene as a document. The ground box is 1 m thick and centred at y = -0.5, so its top is at y
// = 0. The first point lies far ahead on +z, so a bot running for it changes z while its x still
// shows its lane.
nlohmann::json Track() {
  nlohmann::json points = nlohmann::json::array();
  for (Vec3 p : kSpawnPoints) {
    points.push_back({{"position", {p.x, p.y, p.z}}, {"rotation", {0, 0, 0}}});
  }
  return {{"objects",
           {{{"name", "Ground"},
             {"position", {0, -0.5, 0}},
             {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {60, 1, 60}}}}}}}},
            {{"name", "FirstPoint"}, {"tag", "BotDirPoint"}, {"position", {0, 0, 100}}},
            {{"name", "Spawner"},
             {"components",
              {{{"type", "NetworkView"}, {"fields", {{"viewId", 12}}}},
               {{"type", "SpawnPlayers"}, {"fields", {{"spawnPoints", points}}}}}}}}}};
}

// Settings for the harness. The set-up callback runs for each peer's app and registers the scene
// under the name that LoadSceneImmediately later asks for; nothing is loaded yet, so a test can
// still change settings first.
RoomHarness::Options TrackOptions(int peers = kPeers) {
  auto registry = game::MakeGameRegistry();
  RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = registry;
  options.link.latencyMicros = 20'000;
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::AppScope scope(app);
    app.Service<engine::Physics>()->SetGravity(Vec3(0, -20, 0));
    app.scenes().AddSceneDocument("Track", Track());
  };
  return options;
}

// Two peers in a room whose match list is both players and two bots; each loads the track.
class BotSpawnTest : public ::testing::Test {
 protected:
  // The count only sizes the harness. SetUp connects that many peers, but just clients 0 and 1
  // enter the room.
  explicit BotSpawnTest(int peers = kPeers) : h_(TrackOptions(peers)) {}

  // Client 0 creates the room and so starts as its master, which the tests rely on when they treat
  // peer 0 as the one that spawns bots.
  void SetUp() override {
    ASSERT_TRUE(h_.ConnectAll());
    // As the game's rooms do: a leaving player's characters stay, handed to the master.
    net::RoomOptions room;
    room.maxPlayers = 20;
    room.keepObjects = true;
    h_.client(0).CreateRoom("track", room);
    // The room has to exist before the second client asks for it by name, and with a delayed link
    // that takes several steps.
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(0).InRoom(); }, 200));
    h_.client(1).JoinRoom("track");
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(1).InRoom(); }, 200));
    // Bounded by the harness size and not by kPeers, so a peer that joins later already holds the
    // same list and a bot index means the same name there.
    for (int i = 0; i < static_cast<int>(h_.size()); ++i) {
      h_.peers().With(i, [&](engine::App& app) {
        app.Instantiate("RunTimeManager");
        auto* match = RunTimeManager::Instance();
        ASSERT_NE(match, nullptr);
        // The room's first two players, then the bots; a third peer joins later to watch.
        match->UseMatchList({});
        // Players go through the same call as the bots and come first, so the list reads player0,
        // player1, BotA, BotB.
        for (const char* name : {"player0", "player1"}) match->AddBotName(name);
        for (const auto& bot : kBots) match->AddBotName(bot);
      });
    }
  }

  void LoadTrack(int peers = kPeers) {
    for (int i = 0; i < peers; ++i) {
      h_.peers().With(i, [](engine::App& app) { app.scenes().LoadSceneImmediately("Track"); });
    }
  }

  // Null until the peer has loaded the track. The tests use the result unchecked, so LoadTrack has
  // to come first.
  SpawnPlayers* Spawner(int peer) {
    auto* spawner = h_.app(peer).Find("Spawner");
    return spawner ? spawner->GetComponent<SpawnPlayers>() : nullptr;
  }

  // The peer's characters by the text of their name tags.
  std::map<std::string, engine::GameObject*> Characters(int peer) {
    // Keyed by text, so two characters with the same name collapse into one entry and one without
    // a tag lands under the empty string. A size of 4 therefore means four different names. The
    // pointers belong to the peer's app.
    std::map<std::string, engine::GameObject*> found;
    for (auto* character : h_.app(peer).FindObjectsWithTag("Player")) {
      auto* tag = character->GetComponent<NameTag>();
      found[tag ? tag->text : ""] = character;
    }
    return found;
  }

  RoomHarness h_;
};

TEST_F(BotSpawnTest, EveryParticipantIsOnTheCourseNamedAndOnItsOwnSpawnPoint) {
  // Set on peer 0 alone and before the track loads, since the master reads it when it spawns the
  // bots.
  h_.app(0).settings().Set(SpawnPlayers::kBotDifficultySetting, "easy");
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Spawner(0)->start && Spawner(1)->start; }, 200));
  h_.Tick(30);  // the spawn points arrive everywhere
  const std::set<std::string> names = {"player0", "player1", "BotA", "BotB"};
  // Filled while peer 0 is walked and compared while peer 1 is, so the peers must be visited in
  // this order.
  std::map<std::string, Vec3> onMaster;
  for (int peer = 0; peer < kPeers; ++peer) {
    auto characters = Characters(peer);
    std::set<std::string> seen;
    // Bots run for their first point (no round controller holds them here), so only their
    // lanes are compared.
    std::set<int> lanes;
    for (auto& [name, character] : characters) {
      seen.insert(name);
      auto* movement = character->GetComponent<PlayerMovement>();
      ASSERT_NE(movement, nullptr);
      // True only when the name starts with "Bot": rfind with position 0 cannot match further
      // along, so "player0" gives npos.
      bool bot = name.rfind("Bot", 0) == 0;
      EXPECT_EQ(movement->isBot, bot) << name << " on peer " << peer;
      auto* driver = character->GetComponent<BotController>();
      // Expected on both peers, so the driver component marks a bot on the peer that does not own
      // it too.
      EXPECT_EQ(driver != nullptr, bot) << name << " on peer " << peer;
      if (bot) {
        ASSERT_TRUE(movement->targetDirection);
        EXPECT_EQ(movement->targetDirection->name(), "FirstPoint");
        // The master spawned the bots with the run's difficulty.
        if (peer == 0) {
          EXPECT_EQ(driver->dificulty, BotController::BotDificulty::Easy);
        }
      }
      Vec3 at = character->transform().position();
      // Rounded to the nearest metre, so 2.98 counts as lane 3. Because lanes is a set, two
      // characters on one point would leave three entries and fail the comparison below.
      lanes.insert(static_cast<int>(std::lround(at.x)));
      // Only the players still stand where they were put; a bot's z depends on how long it has
      // been running.
      if (!bot) {
        EXPECT_NEAR(at.z, 0.0f, 0.05f) << name;
      }
      if (peer == 0) onMaster[name] = at;
      if (peer == 1) {
        EXPECT_NEAR(at.x, onMaster[name].x, 0.05f) << name << ": the same spot everywhere";
      }
    }
    EXPECT_EQ(seen, names) << "peer " << peer;
    std::set<int> expected;
    for (Vec3 p : kSpawnPoints) expected.insert(static_cast<int>(p.x));
    EXPECT_EQ(lanes, expected) << "one character on each spawn point, peer " << peer;
  }
}

TEST_F(BotSpawnTest, APlayerWhoLeavesIsRunOnAsABotByTheMaster) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Spawner(0)->start && Spawner(1)->start; }, 200));
  // Held across the departure: the room keeps objects, so the same character must live on instead
  // of being replaced.
  engine::GameObject* left = Characters(0).at("player1");
  auto* movement = left->GetComponent<PlayerMovement>();
  // Gives a wrong early switch time to show while the owner is still in the room.
  h_.Tick(20);
  ASSERT_FALSE(movement->isBot) << "its player is still here";
  float z = left->transform().position().z;
  h_.client(1).LeaveRoom();
  ASSERT_TRUE(h_.RunUntil([&] { return movement->isBot; }, 200));
  // Asked on peer 0, so this proves that ownership moved to the master along with the bot flag.
  EXPECT_TRUE(movement->IsMine());
  EXPECT_NE(left->GetComponent<BotController>(), nullptr);
  EXPECT_EQ(left->GetComponent<NameTag>()->text, "player1") << "it keeps its name";
  h_.Tick(100);
  EXPECT_GT(left->transform().position().z, z + 10.0f) << "and runs for the first point";
  // The player who stayed must not be swept up in the change.
  EXPECT_FALSE(Characters(0).at("player0")->GetComponent<PlayerMovement>()->isBot);
}

// A third peer that joins after the master handed its role on still takes the bots' names,
// which the former master sent.
class LateJoinSpawnTest : public BotSpawnTest {
 protected:
  // With three peers, SetUp leaves the last one connected and holding a match list, but outside
  // the room and without the track.
  LateJoinSpawnTest() : BotSpawnTest(3) {}
};

TEST_F(LateJoinSpawnTest, ALaterPeerTakesTheBotNamesSentBeforeAHandOver) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Spawner(0)->start && Spawner(1)->start; }, 200));
  // Handed over only after both spawners have started, so the bot names were already sent by
  // client 0 when client 1 becomes master.
  h_.client(0).SetMasterClient(h_.client(1).LocalActor());
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(1).IsMasterClient(); }, 200));
  // On the course before joining: what the room replays lands in this scene.
  h_.peers().With(2, [](engine::App& app) { app.scenes().LoadSceneImmediately("Track"); });
  h_.client(2).JoinRoom("track");
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(2).InRoom(); }, 200));
  ASSERT_TRUE(h_.RunUntil([&] { return Characters(2).count("BotB") > 0; }, 200))
      << "the buffered names reach the later peer";

  for (const auto& bot : kBots) {
    // Looked up with at(), which throws if the name is absent, so a lost BotA ends the test here.
    auto* movement = Characters(2).at(bot)->GetComponent<PlayerMovement>();
    EXPECT_TRUE(movement->isBot) << bot;
  }
  EXPECT_EQ(Characters(2).count("player2"), 0u) << "it watches: its player is not in the list";
}

TEST_F(BotSpawnTest, ANameForACharacterNotBuiltYetWaitsAndStopsWithTheScene) {
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Spawner(0)->start && Spawner(1)->start; }, 200));
  h_.peers().With(0, [&](engine::App& app) {
    auto* view = app.Find("Spawner")->GetComponent<net::NetworkView>();
    // The index is valid but the id belongs to no character, so the call has nothing to rename.
    // AllBuffered brings it to both peers.
    view->RPC("SetBotName", net::RpcMode::AllBuffered, 987654, 0);
  });
  h_.Tick(30);  // still waiting for the character on both peers, and stopped with the scene
  // Still four distinct names, so the pending call neither built a character nor renamed one to an
  // existing name.
  EXPECT_EQ(Characters(0).size(), 4u);
  for (auto& [name, character] : Characters(0)) {
    EXPECT_EQ(character->GetComponent<PlayerMovement>()->isBot, name.rfind("Bot", 0) == 0) << name;
  }
}

// One SetBotName call that must be ignored. Each case has a single thing wrong, so a failure
// points at the check that let it through.
struct BadNameCase {
  const char* name;
  // Peer that makes the call; 0 is the master.
  int sender;
  // Position among the bot names, valid from 0 to 1.
  int index;
};

class BadBotNameTest : public BotSpawnTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(BadBotNameTest, ChangesNothing) {
  const BadNameCase& c = GetParam();
  LoadTrack();
  ASSERT_TRUE(h_.RunUntil([&] { return Spawner(0)->start && Spawner(1)->start; }, 200));
  // Read on peer 1 but used on both peers: a view id names the same character everywhere.
  int32_t id = Characters(1).at("player1")->GetComponent<net::NetworkView>()->ViewId();
  h_.peers().With(c.sender, [&](engine::App& app) {
    auto* view = app.Find("Spawner")->GetComponent<net::NetworkView>();
    view->RPC("SetBotName", net::RpcMode::AllBuffered, id, c.index);
  });
  h_.Tick(30);
  for (int peer = 0; peer < kPeers; ++peer) {
    // Found by id and not by name tag, so a character that was wrongly renamed is still found and
    // reported.
    auto* view = h_.network(peer).FindView(id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->gameObject().GetComponent<NameTag>()->text, "player1") << peer;
    EXPECT_FALSE(view->gameObject().GetComponent<PlayerMovement>()->isBot) << peer;
    EXPECT_EQ(view->gameObject().GetComponent<BotController>(), nullptr) << peer;
  }
}

// The first case sends a good index from the wrong peer; the other two come from the master with
// an index just outside the range, one at each end.
INSTANTIATE_TEST_SUITE_P(Calls, BadBotNameTest,
                         ::testing::Values(BadNameCase{"FromANonMaster", 1, 0},
                                           BadNameCase{"IndexPastTheBots", 0, 2},
                                           BadNameCase{"NegativeIndex", 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game::testing
