// The start of a match from the "Lobby" scene of real content over an in-memory room service: the
// random search and a room's START, driven through the UI's event routing as a player would, up
// to every peer opening the map loader with the same match list and map list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/MatchMapList.h"
#include "game/lobby/RoomManager.h"
#include "game/lobby/StartMatchLobby.h"
#include "game/match/BotNameList.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"
#include "tests/support/RoomHarness.h"

namespace {

// Follows a match start from the button press to the map loader, on one peer or on ten, and checks
// what every peer agrees on: room state, name list, map list and the reported start. The fixture
// gives each peer an app, a room client and a scripted backend whose posts all land in one shared
// list. Time is simulated, so durations are measured exactly by advancing the harness. The usual
// timeline is seven seconds of searching and then about three and a half until the loader opens.
// The last part tests the choice of maps alone, without any peers.
constexpr const char* kSearch = "Canvas/MainPanel/SearchButton";
constexpr const char* kCancel = "Canvas/SearchMatchPanel/CancelButton";
constexpr const char* kPanel = "Canvas/SearchMatchPanel";
constexpr const char* kStart = "Canvas/RoomPanel/StartButton";

// Tests bring each peer they use to the lobby first. Derived fixtures change only the
// constructor's numbers: peers, delay or room limit.
class MatchStart : public ::testing::Test {
 protected:
  // The latency is one way, so 60000 microseconds make a round trip of 120 ms. A room limit of 0
  // makes the service refuse every new room.
  explicit MatchStart(int peers = 2, int64_t latencyMicros = 0, uint32_t maxRooms = 5000) {
    posts_ = std::make_shared<std::vector<match_testing::Post>>();
    testing_support::RoomHarness::Options options;
    options.link.latencyMicros = latencyMicros;
    options.server.maxRooms = maxRooms;
    options.peers.peers = peers;
    options.peers.registry = game::MakeGameRegistry();
    options.peers.logToConsole = getenv("LOBBY_LOG") != nullptr;
    options.service.client.regions = {{"asia", testing_support::RoomHarness::kAddress}};
    // Local copies of the shared pointers are captured instead of the fixture itself. The
    // callbacks thus keep the post list and the script alive on their own.
    auto posts = posts_;
    auto script = script_;
    options.peers.setUp = [posts, script](engine::App& app, int index) {
      engine::Input::Of(app);
      engine::InstallUi(app);
      app.AddService<game::MatchBackend>(std::make_unique<match_testing::ScriptedBackend>(
          app, static_cast<size_t>(index), posts,
          [script](size_t peer, const std::string& path, int earlier) {
            // The script is read through the pointer at every post, so a test may assign it after
            // the apps are set up. While it is empty the post is answered with success.
            return *script ? (*script)(peer, path, earlier) : match_testing::Ok();
          }));
    };
    h_ = std::make_unique<testing_support::RoomHarness>(std::move(options));
  }

  engine::App& app(size_t i) { return h_->app(i); }
  net::RoomClient& client(size_t i) { return h_->client(i); }
  // Simulated seconds, taken from the harness clock in microseconds, so the timings do not depend
  // on the speed of the machine.
  double Now() const { return static_cast<double>(h_->peers().nowMicros()) / 1e6; }

  bool InScene(size_t i, const std::string& scene) {
    return app(i).scenes().activeSceneName() == scene && !app(i).scenes().loading();
  }
  // The ASSERT ends only this helper. The peer number in its message tells which player failed to
  // arrive when a test brings in several.
  void ReachLobby(size_t i) {
    h_->peers().With(i, [](engine::App& a) { a.scenes().LoadSceneImmediately("Loading"); });
    ASSERT_TRUE(h_->RunUntil([&] { return InScene(i, "Lobby"); }, 600)) << "peer " << i;
    h_->Tick(2);
  }
  bool Active(size_t i, const std::string& path) {
    engine::GameObject* object = app(i).Find(path);
    return object && object->activeInHierarchy();
  }
  bool Click(size_t i, const std::string& path) {
    bool clicked = false;
    h_->peers().With(i, [&](engine::App& a) { clicked = engine::ClickButton(a, path); });
    return clicked;
  }
  bool Until(const std::function<bool()>& done, int ticks = 600) {
    return h_->RunUntil(done, ticks);
  }
  void RunSeconds(double seconds) { h_->peers().RunSeconds(seconds); }
  game::StartMatchLobby* Starter(size_t i) {
    return app(i).FindObjectOfType<game::StartMatchLobby>();
  }
  // The instance is fetched while the peer's app is in use, so that each index yields that peer's
  // own manager and not another's.
  game::RunTimeManager* Match(size_t i) {
    game::RunTimeManager* match = nullptr;
    h_->peers().With(i, [&](engine::App&) { match = game::RunTimeManager::Instance(); });
    return match;
  }
  // A reference to the live list, which later draws change. A test that needs the names as they
  // stand now must copy them. The peer's match manager must exist.
  const std::vector<std::string>& Names(size_t i) { return Match(i)->currentNames(); }
  std::vector<std::string> MapNames(size_t i) {
    std::vector<std::string> names;
    for (const auto& map : Match(i)->mapsData) names.push_back(map.mapName);
    return names;
  }
  // Reaches the label through the starter's own field and not by path. That way it can still be
  // read once the search panel is hidden, when a lookup by path would not find it.
  std::string StatusText(size_t i) {
    auto* starter = Starter(i);
    engine::GameObject* label = starter ? starter->searchMatchText.Get() : nullptr;
    auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no status label>";
  }
  // Peer 0 creates a room by its button and waits in it.
  void CreateRoom() {
    ASSERT_TRUE(Click(0, "Canvas/MainPanel/CreateButton"));
    ASSERT_TRUE(Until([&] { return client(0).InRoom() && Active(0, "Canvas/RoomPanel"); }));
    h_->Tick(5);
  }
  // The room's name is its code, so peer 0 must already be in a room. Unlike the helper of the
  // same name in the lobby tests, this one waits until the join has succeeded.
  void JoinByCode(size_t i) {
    ASSERT_TRUE(
        engine::TypeInto(app(i), "Canvas/MainPanel/RoomCode", client(0).CurrentRoom()->name));
    ASSERT_TRUE(Click(i, "Canvas/MainPanel/JoinButton"));
    ASSERT_TRUE(Until([&] { return client(i).InRoom(); }));
  }
  // Picks the start reports out of everything posted by all peers, in the order in which they were
  // sent.
  std::vector<match_testing::Post> GameStarts() {
    std::vector<match_testing::Post> starts;
    for (const auto& post : *posts_) {
      if (post.path == "/api/user/gamestart") starts.push_back(post);
    }
    return starts;
  }
  // Returns the first value under the key, or a marker text when there is none, so that a
  // comparison fails readably.
  static std::string Field(const match_testing::Post& post, const std::string& key) {
    for (const auto& [name, value] : post.form) {
      if (name == key) return value;
    }
    return "<none>";
  }

  // Shared by the backends of all peers, so its size counts the reports of the whole room and not
  // of one player.
  std::shared_ptr<std::vector<match_testing::Post>> posts_;
  // How the backend answers; unset, every post succeeds.
  std::shared_ptr<match_testing::BackendScript> script_ =
      std::make_shared<match_testing::BackendScript>();
  // Declared last and so destroyed first: the apps are gone before the fixture lets go of the post
  // list and the script.
  std::unique_ptr<testing_support::RoomHarness> h_;
};

TEST_F(MatchStart, ALoneSearcherCreatesARoomAndStartsWithNineteenBotsAfterAboutSevenSeconds) {
  ReachLobby(0);
  engine::GameObject* camera = app(0).Find("MainCamera");
  engine::Vec3 cameraAt = camera->transform().localPosition();
  double pressed = Now();
  ASSERT_TRUE(Click(0, kSearch));
  h_->Tick(2);
  EXPECT_TRUE(Active(0, kPanel));
  EXPECT_TRUE(Active(0, kCancel));
  EXPECT_TRUE(Active(0, "WrapEffect"));
  EXPECT_FALSE(Active(0, "Canvas/MainPanel"));
  EXPECT_FALSE(Active(0, "Canvas/RegionPanel"));
  EXPECT_NE(camera->transform().localPosition(), cameraAt) << "the camera shakes";
  // The shake may move the camera by at most 0.2 from its place. The extra 0.0001 only absorbs
  // float rounding.
  EXPECT_LE(glm::length(camera->transform().localPosition() - cameraAt), 0.2f + 1e-4f);

  ASSERT_TRUE(Until([&] { return client(0).InRoom(); }, 900));
  double joined = Now();
  double created = joined - pressed;
  // The random join goes out at three seconds and a four-second wait follows, so a room cannot
  // exist before seven. The half second above that allows for messages and ticks.
  EXPECT_GE(created, 7.0);
  EXPECT_LT(created, 7.5);
  ASSERT_TRUE(Until([&] { return Names(0).size() == 20; }, 60));
  EXPECT_EQ(Names(0).front(), "player0");
  // A set drops repeats, so a size of 20 proves that no bot shares a name with another bot or with
  // the player.
  std::set<std::string> distinct(Names(0).begin(), Names(0).end());
  EXPECT_EQ(distinct.size(), 20u);
  h_->Tick(5);
  const auto* room = client(0).CurrentRoom();
  EXPECT_FALSE(room->options.open);
  EXPECT_FALSE(room->options.visible);
  EXPECT_FALSE(Active(0, "Canvas/RoomPanel")) << "the search view stays";
  EXPECT_FALSE(Active(0, kCancel));
  EXPECT_EQ(StatusText(0), "Loading Map....");
  // Two seconds on, the character walks off in half a second, then the loading card shows.
  engine::GameObject* character = app(0).Find("Character");
  engine::Vec3 from = character->transform().position();
  engine::Vec3 target = Starter(0)->targetCharPos;
  // The walk is judged as a fraction of this distance, which would mean nothing if the character
  // already stood at its target.
  ASSERT_NE(from, target);
  ASSERT_TRUE(Until([&] { return Now() >= joined + 2.25; }));
  engine::Vec3 halfway = character->transform().position();
  // The walk runs from 2.0 to 2.5 s after joining, so at 2.25 s about half the way is done. The
  // limits of 20 and 80 percent leave room for easing and tick size.
  EXPECT_GT(glm::length(halfway - from), 0.2f * glm::length(target - from));
  EXPECT_LT(glm::length(halfway - from), 0.8f * glm::length(target - from));
  ASSERT_TRUE(Until([&] { return Now() >= joined + 2.6; }));
  // At 2.6 s the walk is over, and the position must equal the target exactly, not just come near
  // it.
  EXPECT_EQ(character->transform().position(), target);
  EXPECT_TRUE(InScene(0, "Lobby"));
  bool shown = false;
  h_->peers().With(0, [&](engine::App&) {
    auto* card = game::LoadingMapScreen::Instance();
    shown = card && card->shown();
  });
  EXPECT_TRUE(shown) << "the loading card";

  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader"); }, 400));
  double entered = Now() - pressed;
  // Seven seconds of search plus three and a half from joining to the loader make 10.5 s, give or
  // take half a second.
  EXPECT_NEAR(entered, 7.0 + 3.5, 0.5);
  ASSERT_EQ(GameStarts().size(), 1u);
  // The report counts people only: one player here, although the match list holds 20 names.
  EXPECT_EQ(Field(GameStarts()[0], "players"), "1");
  EXPECT_EQ(Field(GameStarts()[0], "map_mode"), "normal");
  EXPECT_EQ(Names(0).size(), 20u);
  EXPECT_EQ(MapNames(0).size(), Match(0)->GetAllMapsData().size());
}

TEST_F(MatchStart, AFailedStartReportIsLoggedAndTheMatchGoesOn) {
  *script_ = [](size_t, const std::string&, int) { return match_testing::Status(503); };
  ReachLobby(0);
  engine::LogCapture log(app(0).log());
  ASSERT_TRUE(Click(0, kSearch));
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader"); }, 1200));
  // The loader was reached even though the report had failed, so the start does not depend on the
  // answer. One entry in the list shows there was no second try.
  ASSERT_EQ(GameStarts().size(), 1u) << "a failed report is not sent again";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Error: HTTP/1.1 503 scripted"));
  EXPECT_FALSE(log.Contains("Form upload complete!"));
}

TEST_F(MatchStart, ASearcherWhoJoinsDuringTheWindowStartsTogetherWithTheRoom) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  double started = Now();
  ASSERT_TRUE(Click(0, kStart));
  // A room made by the button is hidden at first. START makes it visible, and that is what lets
  // peer 1's random search find it.
  ASSERT_TRUE(Until([&] { return client(0).CurrentRoom()->options.visible; }, 60));
  EXPECT_TRUE(client(0).CurrentRoom()->options.open);
  EXPECT_TRUE(Active(0, kPanel));
  EXPECT_FALSE(Active(0, kCancel)) << "a room's start cannot be cancelled";
  ASSERT_TRUE(Until([&] { return StatusText(0) == "Searching Match..."; }, 60));

  ASSERT_TRUE(Click(1, kSearch));
  ASSERT_TRUE(Until([&] { return client(1).InRoom(); }, 400));
  EXPECT_EQ(client(1).CurrentRoom()->name, client(0).CurrentRoom()->name);
  EXPECT_FALSE(Active(1, "Canvas/RoomPanel"));
  EXPECT_FALSE(Active(1, kCancel));
  EXPECT_TRUE(Active(1, kPanel));

  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader") && InScene(1, "MapLoader"); }, 900));
  // Measured from START, the time equals that of a lone search. A player who arrives during the
  // window does not lengthen it.
  EXPECT_NEAR(Now() - started, 7.0 + 3.5, 0.5);
  EXPECT_FALSE(client(0).CurrentRoom()->options.open);
  EXPECT_FALSE(client(0).CurrentRoom()->options.visible);
  ASSERT_EQ(Names(0).size(), 20u);
  EXPECT_EQ(Names(0), Names(1));
  // People come before bots in the list, in the order in which they joined the room.
  EXPECT_EQ(std::vector<std::string>(Names(0).begin(), Names(0).begin() + 2),
            (std::vector<std::string>{"player0", "player1"}));
  EXPECT_EQ(MapNames(0), MapNames(1));
  ASSERT_EQ(GameStarts().size(), 2u) << "every peer reports its own start";
  // Each report gives the number of people in the room, so both say 2, whoever sent them.
  for (const auto& post : GameStarts()) EXPECT_EQ(Field(post, "players"), "2");
}

TEST_F(MatchStart, ARoomsTwoCustomMapsAreTheMatchsMapsInOrderAndTheStartSaysRandom) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  JoinByCode(1);
  // Sets the property directly, as one string with the names separated by commas. The ticks after
  // it carry the value to peer 1 before the start.
  client(0).SetRoomProperties(
      {{game::RoomManager::kCustomMapsKey, net::Value(std::string("StepSummit,RampRush"))}});
  h_->Tick(10);
  ASSERT_TRUE(Click(0, kStart));
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader") && InScene(1, "MapLoader"); }, 900));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(Match(i)->customMaps) << "peer " << i;
    // Both peers work out the list for themselves from the room's property, so the order must
    // match the string on each of them.
    EXPECT_EQ(MapNames(i), (std::vector<std::string>{"StepSummit", "RampRush"})) << "peer " << i;
  }
  ASSERT_EQ(GameStarts().size(), 2u);
  for (const auto& post : GameStarts()) EXPECT_EQ(Field(post, "map_mode"), "random");
}

TEST_F(MatchStart, ARoomWhoseMapsAllMissPlaysEveryActiveMap) {
  ReachLobby(0);
  CreateRoom();
  client(0).SetRoomProperties(
      {{game::RoomManager::kCustomMapsKey, net::Value(std::string("Nowhere,Atlantis"))}});
  h_->Tick(10);
  engine::LogCapture log(app(0).log());
  ASSERT_TRUE(Click(0, kStart));
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader"); }, 900));
  std::vector<std::string> active;
  for (const auto& map : Match(0)->GetAllMapsData()) active.push_back(map.mapName);
  ASSERT_FALSE(active.empty());
  // No name matched, so the whole active catalogue is played. The flag stays false and the report
  // says "normal", just as if the property had not been set.
  EXPECT_EQ(MapNames(0), active);
  EXPECT_FALSE(Match(0)->customMaps);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"Atlantis\" is not an active map"));
  ASSERT_EQ(GameStarts().size(), 1u);
  EXPECT_EQ(Field(GameStarts()[0], "map_mode"), "normal");
}

TEST_F(MatchStart, CancellingDuringTheWaitCreatesNoRoomAndRestoresTheLobby) {
  ReachLobby(0);
  engine::GameObject* camera = app(0).Find("MainCamera");
  engine::GameObject* character = app(0).Find("Character");
  engine::Vec3 cameraAt = camera->transform().localPosition();
  engine::Vec3 characterAt = character->transform().position();
  ASSERT_TRUE(Click(0, kSearch));
  // Past the random join (none to be had), inside the four-second wait.
  RunSeconds(5.0);
  // Five seconds lie between the join at three and the creation at seven, so there is a search to
  // cancel and no room yet.
  EXPECT_EQ(StatusText(0), "Creating new room...");
  ASSERT_FALSE(client(0).InRoom());
  ASSERT_TRUE(Click(0, kCancel));
  // A single tick must be enough to put the camera and the character back. The longer run below
  // checks that nothing moves them again.
  h_->Tick(1);
  EXPECT_EQ(camera->transform().localPosition(), cameraAt);
  EXPECT_EQ(character->transform().position(), characterAt);
  RunSeconds(6.0);
  // Five seconds before the cancel and six after make eleven, well past the seventh second at
  // which the room would have been created.
  EXPECT_FALSE(client(0).InRoom()) << "a cancelled search created a room";
  EXPECT_TRUE(Active(0, "Canvas/MainPanel"));
  EXPECT_TRUE(Active(0, "Canvas/RegionPanel"));
  EXPECT_FALSE(Active(0, kPanel));
  EXPECT_FALSE(Active(0, "WrapEffect"));
  EXPECT_FALSE(Active(0, "Canvas/RoomPanel"));
  EXPECT_EQ(camera->transform().localPosition(), cameraAt) << "the shake stopped";
  // The panel is hidden by now, which is why the label is read through the starter.
  EXPECT_EQ(StatusText(0), "Searching Match...") << "the label from before the search";
  // The player can search again, and that search runs whole.
  ASSERT_TRUE(Click(0, kSearch));
  ASSERT_TRUE(Until([&] { return client(0).InRoom(); }, 900));
}

TEST_F(MatchStart, NoRoomIsCreatedWhileTheRandomJoinIsUnanswered) {
  ReachLobby(0);
  engine::LogCapture log(app(0).log());
  ASSERT_TRUE(Click(0, kSearch));
  // Stops just short of the three-second mark, so the join is sent only after the connection has
  // been slowed down.
  RunSeconds(2.8);
  // The service answers slowly: the join's answer comes after the four-second wait.
  h_->memory().SetConditions({2'200'000, 0, 0});
  ASSERT_TRUE(Until([&] { return Starter(0)->requestInFlight(); }, 30));
  // At 2.2 s each way the answer takes 4.4 s. After 4.3 s the four-second wait is over while the
  // answer is still on its way, the one moment when a hasty create would show.
  RunSeconds(4.3);
  EXPECT_TRUE(Starter(0)->requestInFlight());
  EXPECT_FALSE(log.Contains("creating one")) << "a create went out beside the join";
  h_->memory().SetConditions({});
  ASSERT_TRUE(Until([&] { return client(0).InRoom(); }, 900));
  EXPECT_TRUE(log.Contains("no random room"));
  int creates = 0;
  for (const auto& line : log.Lines())
    creates += line.text.find("Room Code is") != std::string::npos;
  // Once the join has been answered, the search goes on to create a room, and it does so exactly
  // once.
  EXPECT_EQ(creates, 1);
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader"); }, 600));
}

TEST_F(MatchStart, ACancelWhileTheJoinTravelsLeavesTheRoomItLandsIn) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  ASSERT_TRUE(Click(0, kStart));
  // The room must be visible before peer 1 searches, or the join would have nothing to land in and
  // the cancel would meet a different case.
  ASSERT_TRUE(Until([&] { return client(0).CurrentRoom()->options.visible; }, 60));
  ASSERT_TRUE(Click(1, kSearch));
  // The join is sent at three seconds; the player cancels before its answer.
  ASSERT_TRUE(Until([&] { return Starter(1)->requestInFlight(); }, 400));
  // Makes sure that the cancel below falls between the request and its answer. If the player were
  // already in the room, the test would check something else.
  ASSERT_FALSE(client(1).InRoom());
  ASSERT_TRUE(Click(1, kCancel));
  // Nothing else may be asked while the withdrawn join is on its way.
  ASSERT_TRUE(Click(1, "Canvas/MainPanel/CreateButton"));
  // The join still succeeds at the service, so peer 0 sees a second player for a moment. Only then
  // can peer 1 leave, which brings the count back to one.
  ASSERT_TRUE(Until([&] { return client(0).CurrentRoom()->players.size() == 2; }, 120));
  ASSERT_TRUE(Until([&] { return !client(1).InRoom(); }, 120));
  ASSERT_TRUE(Until([&] { return client(0).CurrentRoom()->players.size() == 1; }, 120));
  RunSeconds(1.0);
  EXPECT_FALSE(client(1).InRoom()) << "the refused create went out after all";
  EXPECT_TRUE(Active(1, "Canvas/MainPanel"));
  EXPECT_FALSE(Active(1, "Canvas/RoomPanel"));
  // The room goes on without the player who turned back, named by a bot in the place.
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader"); }, 900));
  EXPECT_EQ(Names(0).size(), 20u);
  // The list still has 20 names, so the place of the player who left went to a bot and the old
  // name did not linger.
  EXPECT_EQ(std::count(Names(0).begin(), Names(0).end(), "player1"), 0);
  EXPECT_FALSE(InScene(1, "MapLoader"));
}

TEST_F(MatchStart, APeerWhoseListIsLongerThanTheRoomIgnoresTheStart) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  JoinByCode(1);
  h_->Tick(10);
  std::vector<std::string> tooMany;
  for (int i = 0; i < 25; ++i) tooMany.push_back("name" + std::to_string(i));
  // Twenty-five names cannot fit the room's 20 places. Only peer 1 gets this list, so the two
  // peers must react differently to the same start.
  Match(1)->UseMatchList(tooMany);
  int started[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    // The index is captured by value, since the loop variable is gone by the time the event fires.
    // The counters are captured by reference and outlive the ticks below.
    Starter(i)->onStartedMatch.AddListener([&started, i] { ++started[i]; });
  }
  engine::LogCapture log(app(1).log());
  ASSERT_TRUE(Click(0, kStart));
  ASSERT_TRUE(Until([&] { return StatusText(0) == "Searching Match..."; }, 60));
  h_->Tick(10);
  EXPECT_EQ(started[0], 1);
  EXPECT_EQ(started[1], 0);
  EXPECT_FALSE(Active(1, kPanel)) << "the ignoring peer shows no start";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "25 names for 20 places; ignored"));
}

TEST_F(MatchStart, BotDrawsThatCrossReplaceEachOtherInsteadOfAddingUp) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  JoinByCode(1);
  h_->Tick(10);
  // Two draws in one frame, as when a player enters just as the start redraws: both travel.
  h_->peers().With(0, [&](engine::App&) {
    // Both draws are sent before either can arrive. If the second were added to the first instead
    // of replacing it, the list would grow past 20 names.
    Match(0)->UpdateMaxPlayers();
    Match(0)->UpdateMaxPlayers();
  });
  h_->Tick(20);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Names(i).size(), 20u) << "peer " << i;
    std::set<std::string> distinct(Names(i).begin(), Names(i).end());
    EXPECT_EQ(distinct.size(), 20u) << "peer " << i;
  }
  EXPECT_EQ(Names(0), Names(1));
  // A draw older than the last one applied is ignored; a forged one from a non-master too.
  std::vector<std::string> settled = Names(1);
  int32_t generation = Match(1)->botNamesGeneration();
  // Sends the bot list message by hand with a chosen generation and a single bot index. It goes to
  // everyone through the service, so both peers have to judge it.
  auto send = [&](size_t peer, int32_t gen) {
    h_->peers().With(peer, [&](engine::App&) {
      Match(peer)->GetComponent<net::NetworkView>()->RPC(
          game::BotNameList::kSetRpc, net::RpcMode::AllViaServer, gen, std::vector<int32_t>{0});
    });
  };
  // Each message breaks one rule only. This one comes from the master but carries an old
  // generation.
  send(0, generation - 1);
  // Here the generation is newer than the current one, so only the sender, who is not the master,
  // can be the reason for ignoring it.
  send(1, generation + 5);
  h_->Tick(20);
  EXPECT_EQ(Names(1), settled);
  EXPECT_EQ(Names(0), settled);
}

// Ten peers, well over the five players that START needs when bots are off.
class TenPlayers : public MatchStart {
 protected:
  TenPlayers() : MatchStart(10) {}
};

TEST_F(TenPlayers, WithBotsOffTheMatchIsExactlyTheRoomsTenPlayers) {
  for (size_t i = 0; i < 10; ++i) ReachLobby(i);
  CreateRoom();
  ASSERT_TRUE(Click(0, "Canvas/RoomPanel/RoomSettings/BotsToggle"));
  h_->Tick(5);
  // The players join one after another, each waiting to be in the room before the next begins.
  // This fixes the order of names expected at the end.
  for (size_t i = 1; i < 10; ++i) JoinByCode(i);
  h_->Tick(20);
  ASSERT_TRUE(Click(0, kStart));
  ASSERT_TRUE(Until(
      [&] {
        for (size_t i = 0; i < 10; ++i) {
          if (!InScene(i, "MapLoader")) return false;
        }
        return true;
      },
      900));
  std::vector<std::string> players;
  for (int i = 0; i < 10; ++i) players.push_back("player" + std::to_string(i));
  // The list is exactly the ten names in joining order. With bots off, the empty places are not
  // filled up to 20.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(Names(i), players) << "peer " << i;
}

// One peer, no delay and a limit of zero rooms, so a search finds no room to join and cannot
// create one either.
class NoRoomsLeft : public MatchStart {
 protected:
  NoRoomsLeft() : MatchStart(1, 0, 0) {}
};

TEST_F(NoRoomsLeft, ASearchWhoseRoomIsRefusedEndsAndSaysWhy) {
  ReachLobby(0);
  ASSERT_TRUE(Click(0, kSearch));
  // The main panel is hidden during a search, so its return shows that the search has given up.
  ASSERT_TRUE(Until([&] { return Active(0, "Canvas/MainPanel"); }, 900));
  EXPECT_FALSE(Active(0, kPanel));
  EXPECT_FALSE(client(0).InRoom());
  EXPECT_TRUE(Active(0, "Canvas/MainPanel/Notice"));
  EXPECT_FALSE(Starter(0)->startRandomMatch);
  // Nothing is left running: no create follows later.
  RunSeconds(8.0);
  // Eight seconds are longer than the seven a whole search takes, so a leftover timer would have
  // fired by now.
  EXPECT_FALSE(client(0).InRoom());
  EXPECT_TRUE(Active(0, "Canvas/MainPanel"));
}

// The delay applies to both peers, so handing the role over does not give the room a faster
// master.
class SlowMaster : public MatchStart {
 protected:
  // 120 ms round trips: over the master's limit.
  SlowMaster() : MatchStart(2, 60000) {}
};

TEST_F(SlowMaster, HandsTheRoleOverAtTheStartAndTheNewMastersWindowEndsIt) {
  ReachLobby(0);
  ReachLobby(1);
  CreateRoom();
  JoinByCode(1);
  RunSeconds(2.0);
  // Two seconds in the room give the client time to measure the delay. Without a reading over the
  // limit there would be no reason to hand over.
  ASSERT_GT(client(0).RoundTripMs(), game::StartMatchLobby::kLagHandOverMs);
  ASSERT_TRUE(client(0).IsMasterClient());
  engine::LogCapture log(app(1).log());
  ASSERT_TRUE(Click(0, kStart));
  ASSERT_TRUE(Until([&] { return client(1).IsMasterClient(); }, 120));
  ASSERT_TRUE(Until([&] { return InScene(0, "MapLoader") && InScene(1, "MapLoader"); }, 900))
      << app(0).scenes().activeSceneName() << " " << app(1).scenes().activeSceneName();
  EXPECT_FALSE(client(1).CurrentRoom()->options.open) << "the new master closed the room";
  EXPECT_EQ(Names(0), Names(1));
  EXPECT_EQ(Names(0).size(), 20u);
  // Checked on the new master: during the change of role, no message was turned away because its
  // sender was not the master.
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "who is not the master client"));

  // Every peer lags alike: the role settles on one of them rather than going round.
  RunSeconds(15.0);
  int32_t settled = client(0).CurrentRoom()->master;
  // Looks once a second for ten seconds. With both peers over the limit, a rule that always handed
  // over would keep moving the role back and forth.
  for (int second = 0; second < 10; ++second) {
    RunSeconds(1.0);
    ASSERT_EQ(client(0).CurrentRoom()->master, settled)
        << "after " << second + 1 << " s, in " << app(0).scenes().activeSceneName() << " / "
        << app(1).scenes().activeSceneName();
  }
}

// The map list of a room's match, from the room's properties.
struct MapListCase {
  // Labels failures and also becomes the test's name, so it must stay unique once spaces are
  // dropped.
  const char* what;
  const char* customMaps;  // null: no such property
  // The names expected, in playing order.
  std::vector<std::string> maps;
  // True when at least one wanted name was an active map, false when the whole active catalogue is
  // used.
  bool custom;
};

class MapList : public ::testing::TestWithParam<MapListCase> {};

TEST_P(MapList, IsTheRoomsActiveMapsInOrderOrEveryActiveMap) {
  std::vector<game::MapData> catalogue(4);
  const char* names[] = {"Hills", "Caves", "Lava", "Old"};
  for (size_t i = 0; i < 4; ++i) catalogue[i].mapName = names[i];
  // "Old" is in the catalogue but inactive, so it must never appear, either by request or in the
  // full list.
  catalogue[3].isActive = false;
  net::ValueMap properties;
  // A null leaves the property out altogether, while an empty string sets it to nothing. These are
  // separate cases with the same expected result.
  if (GetParam().customMaps) {
    properties[game::RoomManager::kCustomMapsKey] = net::Value(std::string(GetParam().customMaps));
  }
  auto list = game::MatchMapList::Choose(catalogue, properties);
  std::vector<std::string> got;
  for (const auto& map : list.maps) got.push_back(map.mapName);
  EXPECT_EQ(got, GetParam().maps) << GetParam().what;
  EXPECT_EQ(list.custom, GetParam().custom) << GetParam().what;
}

// Stands above the cases because they copy it, and globals in one source file are initialised from
// top to bottom.
const std::vector<std::string> kAllActive = {"Hills", "Caves", "Lava"};
// Names that miss are dropped and the rest keep their order and repeats: "Lava,Nowhere,Caves"
// gives Lava and Caves. When nothing is left, as with "Nowhere,Old", all active maps are used. In
// the last case "hills" fails on its small letter and " Caves" on its leading space.
INSTANTIATE_TEST_SUITE_P(
    Rooms, MapList,
    ::testing::Values(MapListCase{"no property", nullptr, kAllActive, false},
                      MapListCase{"two names", "Lava,Hills", {"Lava", "Hills"}, true},
                      MapListCase{
                          "a name twice", "Caves,Caves,Hills", {"Caves", "Caves", "Hills"}, true},
                      MapListCase{"one missing", "Lava,Nowhere,Caves", {"Lava", "Caves"}, true},
                      MapListCase{"an inactive map", "Old,Hills", {"Hills"}, true},
                      MapListCase{"every name missing", "Nowhere,Old", kAllActive, false},
                      MapListCase{"present but empty", "", kAllActive, false},
                      MapListCase{"names are matched exactly", "hills, Caves", kAllActive, false}),
    [](const ::testing::TestParamInfo<MapListCase>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; ++c) {
        // Test names may not contain spaces, so only letters and digits are kept: "a name twice"
        // becomes "anametwice". The cast is needed because isalnum is undefined for negative char
        // values.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
