/*
 * Runs the map loader scene on simulated peers and checks that they all end up in the map the
 * master drew. MapLoaderRoom gives the peers one catalogue, sends them into the loader and waits
 * until they have left it. The expected times follow one sequence: arrivals are counted at 0.5 s,
 * the choice is read at 1.5 s and the map loads at 4.5 s; several tests stop between these points
 * to interfere. Further tests step the loading view through its fades and send the play report to
 * a scripted HTTP server, which needs real time as well as ticks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Store.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MapLoader.h"
#include "game/match/MatchComponents.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"
#include "tests/support/ScriptedBackend.h"

namespace {

using game::GameModeType;
using game::MapData;
using match_testing::MatchRoom;
using nlohmann::json;

constexpr int kTicksPerSecond = 50;
// Used to enter the scene and also to tell whether a peer is still in it.
constexpr const char* kLoader = "MapLoader";

// The picture, label and instruction are built from the name, so a test can tell from the screen
// alone which map is shown.
MapData Map(const std::string& name, GameModeType kind = GameModeType::FinishLine,
            MapData::MaxPlayers size = MapData::MaxPlayers::Any) {
  MapData map;
  map.mapName = name;
  map.mapType = kind;
  map.maxPlayers = size;
  map.thumbnail = "Maps/" + name;
  map.labelLogo = "Maps/" + name + "Label";
  map.instruction = "Play " + name;
  return map;
}

std::vector<std::string> NamesOf(const std::vector<MapData>& maps) {
  std::vector<std::string> names;
  for (const auto& map : maps) names.push_back(map.mapName);
  return names;
}

// A room of peers between rounds: each holds the same catalogue of small maps, whose scenes only
// record that they were loaded, and moves through the map loader scene of the game's content.
class MapLoaderRoom {
 public:
  MapLoaderRoom(int peers, int names, std::vector<MapData> catalogue, int64_t latencyMicros = 0)
      : room(WithLatency(match_testing::Options(peers, names), latencyMicros)),
        catalogue_(std::move(catalogue)) {}

  // `tweak` runs on every peer's match state once the match list is known.
  bool SetUp(const std::function<void(game::RunTimeManager&)>& tweak = {}) {
    // The match state and its names have to exist before the catalogue is put in place, so a
    // failed room setup ends here.
    if (!room.SetUp()) return false;
    for (size_t i = 0; i < room.h.size(); ++i) {
      room.As(i, [&] {
        auto* match = room.Match(i);
        // Each peer gets its own copy. Playing a map removes it from that copy, while catalogue_
        // stays whole.
        match->mapsData = catalogue_;
        for (const auto& map : catalogue_) {
          // The catalogue's maps have no scene files behind them, so a scene is registered under
          // each name for the loader to find.
          room.h.app(i).scenes().AddSceneDocument(
              map.mapName,
              json{{"objects", json::array({{{"name", map.mapName},
                                             {"components",
                                              json::array({{{"type", "ScenePlaceholder"}}})}}})}});
        }
        // Runs after the catalogue is set, so a test can still change or replace it.
        if (tweak) tweak(*match);
      });
    }
    return true;
  }

  void EnterLoader(std::vector<size_t> peers = {}) {
    // An empty list stands for all peers; there is no way to ask for none.
    if (peers.empty()) peers = room.AllPeers();
    for (size_t i : peers) room.As(i, [&] { room.h.app(i).scenes().LoadScene(kLoader); });
    // The scene change takes effect with this tick. The clock of peer 0 is read after it, so
    // durations count from inside the loader.
    room.h.Tick();
    entered = room.Now(0);
  }

  // Runs until every peer given has left the map loader for a map; the map's name, or "".
  std::string RunUntilMap(double seconds, std::vector<size_t> peers = {}) {
    if (peers.empty()) peers = room.AllPeers();
    bool left = room.h.RunUntil(
        [&] {
          for (size_t i : peers) {
            // A peer whose next scene is still loading has not arrived yet, even if it is no
            // longer in the loader.
            if (room.h.app(i).scenes().loading() || room.Scene(i) == kLoader) return false;
          }
          return true;
        },
        static_cast<int>(seconds * kTicksPerSecond));
    // Names the scene of the first peer given; tests check the others themselves. An empty string
    // means the time ran out.
    return left ? room.Scene(peers[0]) : "";
  }

  game::MapLoader* Loader(size_t peer) {
    // Looked up on each call, so no pointer is held across a change of scene.
    return room.h.app(peer).FindObjectOfType<game::MapLoader>();
  }
  game::LoadingMapScreen* Screen(size_t peer) {
    game::LoadingMapScreen* screen = nullptr;
    // Instance depends on the current app, hence the call inside As. It gives null when the peer
    // has no loading view.
    room.As(peer, [&] { screen = game::LoadingMapScreen::Instance(); });
    return screen;
  }
  std::vector<match_testing::Post> PlayPosts(size_t peer) const {
    std::vector<match_testing::Post> posts;
    // One list collects the posts of all peers, so both the sender and the start of the path are
    // compared; rfind with position 0 matches at the beginning only.
    for (const auto& post : *room.posts) {
      if (post.peer == peer && post.path.rfind(game::MapLoader::kPlayMapPath, 0) == 0) {
        posts.push_back(post);
      }
    }
    return posts;
  }
  void SetRoomMapName(size_t peer, const std::string& name) {
    // Writes the room property directly as this client, past its map loader. Tests use it for the
    // master as well as for another peer.
    room.h.client(peer).SetRoomProperties({{"Match_MapName", net::Value(name)}});
  }
  // A choice announced by this peer's own map loader object, as the master's draw announces it.
  void AnnounceMap(size_t peer, const std::string& name) {
    room.As(peer, [&] {
      Loader(peer)->GetComponent<net::NetworkView>()->RPC("PunRandomMap", net::RpcMode::AllBuffered,
                                                          name);
    });
  }

  MatchRoom room;
  // Peer 0's time at the last EnterLoader, the zero point for the durations in the tests.
  double entered = 0.0;

 private:
  // Static because it runs in the constructor's initializer list, before the room exists.
  static match_testing::MatchRoomOptions WithLatency(match_testing::MatchRoomOptions options,
                                                     int64_t latencyMicros) {
    options.latencyMicros = latencyMicros;
    return options;
  }

  std::vector<MapData> catalogue_;
};

// All are races of any size, so neither few nor many names narrow the draw, and a position in the
// draw list is also a position here.
const std::vector<MapData> kRaces = {Map("Ramp"), Map("Hills"), Map("Beams"), Map("Steps")};

TEST(MapLoader, EveryPeerLoadsTheMastersMapAfterTheCardAndReportsIt) {
  MapLoaderRoom loader(3, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  loader.EnterLoader();
  // Everyone is counted at 0.5 s (the master for its bots as well), the master draws, the choice
  // is read a second later and the card stays up four seconds after the count.
  loader.room.h.Tick(static_cast<int>(2.0 * kTicksPerSecond));
  // At 2.0 s the choice has been read but the card is still up, so the loader and its fields can
  // still be looked at.
  std::string chosen = loader.Loader(0)->targetMapName;
  ASSERT_FALSE(chosen.empty());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loader.Loader(i)->targetMapName, chosen) << "peer " << i;
    // Three players and 17 bots make up the 20 names.
    EXPECT_GE(loader.Loader(i)->playerReady, 20);
    auto* screen = loader.Screen(i);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mapNameText->GetComponent<engine::Text>()->text, chosen);
    EXPECT_EQ(screen->instructionText->GetComponent<engine::Text>()->text, "Play " + chosen);
    EXPECT_EQ(screen->mapThumbnail->GetComponent<engine::Image>()->sprite, "Maps/" + chosen);
  }
  for (size_t i = 0; i < 3; ++i) {
    // Each client is asked for its own view of the room, which shows that the name travelled
    // through the room's properties too.
    const auto* room = loader.room.h.client(i).CurrentRoom();
    auto published = room->options.properties.find("Match_MapName");
    ASSERT_NE(published, room->options.properties.end());
    EXPECT_EQ(*published->second.Get<std::string>(), chosen) << "peer " << i;
  }
  EXPECT_EQ(loader.RunUntilMap(5.0), chosen);
  // 0.5 s to the count and 4 s of card; the tolerance of 0.1 s is five ticks.
  EXPECT_NEAR(loader.room.Now(0) - loader.entered, 4.5, 0.1);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loader.room.Scene(i), chosen) << "peer " << i;
    auto* match = loader.room.Match(i);
    ASSERT_TRUE(match->targetMap.has_value());
    EXPECT_EQ(match->targetMap->mapName, chosen);
    auto left = NamesOf(match->mapsData);
    EXPECT_EQ(left.size(), kRaces.size() - 1);
    // Each peer removes the map from its own list, which is what keeps it from being drawn in a
    // later round.
    EXPECT_EQ(std::count(left.begin(), left.end(), chosen), 0) << "the played map left";
  }
  loader.room.h.Tick(5);
  for (size_t i = 0; i < 3; ++i) {
    auto posts = loader.PlayPosts(i);
    // Each peer reports the map for itself, and just once.
    ASSERT_EQ(posts.size(), 1u) << "peer " << i;
    EXPECT_EQ(posts[0].path, "/api/user/playmap/" + chosen);
    EXPECT_EQ(posts[0].form, (game::FormFields{{"map_name", chosen}}));
  }
  auto& master = loader.room.h.app(0);
  // The position is that in the list before the map was removed, so it is looked up in the
  // untouched kRaces. The default of -1 would mean that nothing was stored.
  int position = master.store().GetInt(game::MapLoader::kLastMapKey, -1);
  ASSERT_GE(position, 0);
  EXPECT_EQ(kRaces[static_cast<size_t>(position)].mapName, chosen);
}

TEST(MapLoader, TheArrivalCounterCountsTheBotsInAFewTenthsOfASecondEach) {
  MapLoaderRoom loader(3, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  loader.EnterLoader();
  std::vector<int> counts;
  // Samples every 0.1 s for at most 6 s. The map loads at 4.5 s, so the loop should leave through
  // the break, which the last check confirms.
  for (int step = 0; step < 60; ++step) {
    loader.room.h.Tick(5);
    if (loader.room.Scene(1) != kLoader) break;
    auto* screen = loader.Screen(1);
    std::string text = screen->playerInMatch->GetComponent<engine::Text>()->text;
    ASSERT_EQ(text.substr(text.find('/')), "/20") << text;
    // The text has the form "8/20", and stoi stops at the slash.
    counts.push_back(std::stoi(text));
  }
  ASSERT_FALSE(counts.empty());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  // 4.5 s at one arrival every 0.2 to 0.5 s, up to the 17 bots of the match.
  EXPECT_GE(counts.back(), 8);
  // Even the slowest pace fits about nine arrivals into 4.5 s. The fastest would fit 22, so the
  // limit of 20 names less three players can really be reached.
  EXPECT_LE(counts.back(), 17);
  EXPECT_LT(counts.size(), 60u) << "the map has loaded";
}

TEST(MapLoader, NoMapIsPlayedTwiceAndAnEmptyCatalogueStartsAgain) {
  MapLoaderRoom loader(2, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  std::vector<std::string> played;
  for (size_t round = 0; round < kRaces.size(); ++round) {
    loader.EnterLoader();
    std::string map = loader.RunUntilMap(10.0);
    ASSERT_FALSE(map.empty()) << "round " << round;
    EXPECT_EQ(loader.room.Scene(1), map);
    played.push_back(map);
  }
  // A set drops repeats, so four different names after four rounds mean that none came twice.
  std::set<std::string> distinct(played.begin(), played.end());
  EXPECT_EQ(distinct.size(), kRaces.size()) << "every map once";
  // Each round took one map away, so the fourth left the list empty.
  EXPECT_TRUE(loader.room.Match(0)->mapsData.empty());
  // Out of maps the match goes on: the catalogue is read again instead of drawing from nothing.
  loader.EnterLoader();
  std::string again = loader.RunUntilMap(10.0);
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(loader.room.Scene(1), again);
}

TEST(MapLoader, ACustomListIsPlayedInItsOrderWhateverItsKinds) {
  // Three names would race only, but a hand-picked list is played as it is.
  std::vector<MapData> list = {Map("Slide", GameModeType::Survival), Map("Ramp"),
                               Map("Arena", GameModeType::Custom)};
  MapLoaderRoom loader(3, 3, list);
  // Set on each peer, not just on the master that draws.
  ASSERT_TRUE(loader.SetUp([](game::RunTimeManager& match) { match.customMaps = true; }));
  std::vector<std::string> played;
  for (size_t round = 0; round < list.size(); ++round) {
    loader.EnterLoader();
    played.push_back(loader.RunUntilMap(10.0));
    // The stored position is 0 in each round: the first map is played and removed, and the next
    // one moves to the front.
    EXPECT_EQ(loader.room.h.app(0).store().GetInt(game::MapLoader::kLastMapKey, -1), 0);
  }
  EXPECT_EQ(played, NamesOf(list));
}

TEST(MapLoader, ASmallMatchRacesAndFallsBackToAnyMapWhenNoRaceIsLeft) {
  std::vector<MapData> mixed = {Map("Slide", GameModeType::Survival), Map("Ramp"),
                                Map("Arena", GameModeType::Custom), Map("Hills")};
  MapLoaderRoom loader(2, 4, mixed);
  ASSERT_TRUE(loader.SetUp());
  std::vector<std::string> played;
  for (int round = 0; round < 3; ++round) {
    loader.EnterLoader();
    played.push_back(loader.RunUntilMap(10.0));
  }
  // The first two rounds use up the two races, in either order, so they are compared as a set.
  std::set<std::string> races(played.begin(), played.begin() + 2);
  EXPECT_EQ(races, (std::set<std::string>{"Ramp", "Hills"}));
  // With four names and no race left, the draw falls back to the remaining maps of other kinds.
  EXPECT_TRUE(played[2] == "Slide" || played[2] == "Arena") << played[2];
}

TEST(MapLoader, TheTestMapIsAlwaysLoaded) {
  MapLoaderRoom loader(2, 20, kRaces);
  ASSERT_TRUE(loader.SetUp([](game::RunTimeManager& match) {
    match.TESTING_MAP = "TestCourse";  // an inactive record, out of the catalogue
    // SetUp registers scenes for the catalogue's maps alone, so this one needs its own.
    match.app().scenes().AddSceneDocument(
        "TestCourse", json{{"objects", json::array({{{"name", "TestCourse"}}})}});
  }));
  loader.EnterLoader();
  EXPECT_EQ(loader.RunUntilMap(10.0), "TestCourse");
  EXPECT_EQ(loader.room.Scene(1), "TestCourse");
}

TEST(MapLoader, ReadySignalsOfAbsentPlayersComeFromTheMasterSevenSecondsLater) {
  MapLoaderRoom loader(3, 3, kRaces);
  // Without bots only the players say they are ready; a fourth name never arrives.
  ASSERT_TRUE(loader.SetUp([](game::RunTimeManager& match) {
    match.includeBots = false;
    match.UseMatchList({"player0", "player1", "player2", "Absent"});
  }));
  loader.EnterLoader();
  loader.room.h.Tick(static_cast<int>(1.0 * kTicksPerSecond));
  for (size_t i = 0; i < 3; ++i) {
    // Three of four names are counted after one second. That is one short, so the master has not
    // drawn and no peer has a target.
    EXPECT_EQ(loader.Loader(i)->playerReady, 3) << "peer " << i;
    EXPECT_TRUE(loader.Loader(i)->targetMapName.empty());
  }
  // The limit leaves room for the whole fallback, which takes 11.5 s.
  std::string map = loader.RunUntilMap(15.0);
  ASSERT_FALSE(map.empty());
  // 0.5 s, the 7 s wait, then the 4 s card.
  EXPECT_NEAR(loader.room.Now(0) - loader.entered, 11.5, 0.15);
  EXPECT_EQ(loader.room.Scene(2), map);
}

TEST(MapLoader, EveryPlayerCountedReadyGoesOnWithoutTheFallback) {
  MapLoaderRoom loader(3, 3, kRaces);
  ASSERT_TRUE(loader.SetUp([](game::RunTimeManager& match) { match.includeBots = false; }));
  loader.EnterLoader();
  // The limit of 6 s is itself shorter than the fallback's 7 s wait, so needing it would fail here
  // already.
  ASSERT_FALSE(loader.RunUntilMap(6.0).empty());
  EXPECT_NEAR(loader.room.Now(0) - loader.entered, 4.5, 0.1);
}

TEST(MapLoader, APlayerWhoLeavesIsCountedReadyByThoseWhoStay) {
  MapLoaderRoom loader(3, 3, kRaces);
  ASSERT_TRUE(loader.SetUp([](game::RunTimeManager& match) { match.includeBots = false; }));
  engine::LogCapture log(loader.room.h.app(1).log());
  // The third player never comes to the map loader and leaves the room.
  loader.EnterLoader({0, 1});
  // At one second both peers present have been counted, and one name is still missing.
  loader.room.h.Tick(kTicksPerSecond);
  loader.room.h.client(2).LeaveRoom();
  // Waits for the two who stayed; the third is not in the loader and would never meet the
  // condition as they do.
  std::string map = loader.RunUntilMap(8.0, {0, 1});
  ASSERT_FALSE(map.empty());
  EXPECT_TRUE(log.Contains("Player left the room: player2"));
  // The fallback alone would not start before 7.5 s, and the card would come after it.
  EXPECT_LT(loader.room.Now(0) - loader.entered, 7.5) << "no wait for the fallback";
}

TEST(MapLoader, ANameOfNoLocalMapIsIgnoredAndTheMastersDrawIsPlayed) {
  MapLoaderRoom loader(3, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  engine::LogCapture log(loader.room.h.app(2).log());
  loader.EnterLoader();
  // A copy, taken so that the state after the refused name can be compared with the one before.
  std::optional<MapData> before = loader.room.Match(2)->targetMap;
  // Before the master's own call, the master's object names a map no peer has, in the call and
  // in the room.
  loader.room.h.Tick(static_cast<int>(1.0 * kTicksPerSecond));
  // One second lies after the count at 0.5 s and before the choice is read at 1.5 s, so the bad
  // name arrives while the peers are waiting for one. It goes into the room and into the call,
  // since a check on one alone would not be enough.
  loader.SetRoomMapName(0, "../scenes/Intro");
  loader.AnnounceMap(0, "../scenes/Intro");
  // Ten ticks let the call arrive and still end before the master's own call.
  loader.room.h.Tick(static_cast<int>(0.2 * kTicksPerSecond));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"../scenes/Intro\" is no map"));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(loader.Loader(i)->targetMapName.empty()) << "peer " << i;
  }
  ASSERT_TRUE(loader.room.Match(2)->targetMap.has_value());
  EXPECT_EQ(loader.room.Match(2)->targetMap->mapName, before->mapName) << "left as it was";
  std::string map = loader.RunUntilMap(6.0);
  ASSERT_FALSE(map.empty());
  EXPECT_NE(std::find_if(kRaces.begin(), kRaces.end(),
                         [&](const MapData& race) { return race.mapName == map; }),
            kRaces.end());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loader.room.Scene(i), map) << "peer " << i;
    // Just the map that was played has left the list; the refused name removed nothing.
    EXPECT_EQ(loader.room.Match(i)->mapsData.size(), kRaces.size() - 1);
  }
}

// Over a link slower than the second between the draw and its call, the master's own write of
// the name has not come back from the room service when its call runs; the call's name is the
// one every peer plays, the master included, in the first and in a later map loader alike.
TEST(MapLoader, ALinkSlowerThanTheAnnouncementStillLoadsTheDrawOnEveryPeer) {
  // The latency of 0.8 s is below the one-second pause, but a write that goes to the room service
  // and back needs 1.6 s, which is longer.
  MapLoaderRoom loader(2, 20, kRaces, 800'000);
  ASSERT_TRUE(loader.SetUp());
  std::vector<std::string> played;
  for (int round = 0; round < 2; ++round) {
    loader.EnterLoader();
    // Waits for the master alone. The other peer hears of the choice later because of the latency,
    // so it gets a wait of its own below.
    std::string map = loader.RunUntilMap(12.0, {0});
    ASSERT_FALSE(map.empty()) << "round " << round << ": the master stayed in the map loader";
    ASSERT_TRUE(loader.room.h.RunUntil(
        [&] { return !loader.room.h.app(1).scenes().loading() && loader.room.Scene(1) == map; },
        8 * kTicksPerSecond))
        << "round " << round << ": the other peer is in " << loader.room.Scene(1);
    played.push_back(map);
  }
  // The first map must be gone from the list before the second draw, which would not hold if the
  // master had played a name other than the announced one.
  EXPECT_NE(played[0], played[1]) << "no map twice";
}

TEST(MapLoader, ANameWrittenByAnotherPeerThanTheMasterIsIgnored) {
  MapLoaderRoom loader(3, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  engine::LogCapture log(loader.room.h.app(2).log());
  loader.EnterLoader();
  // At this moment the draw stands in the room's properties but has not been announced, so there
  // is a value to overwrite. If it were missing, the lookup with at would throw.
  loader.room.h.Tick(static_cast<int>(1.0 * kTicksPerSecond));
  const auto& properties = loader.room.h.client(0).CurrentRoom()->options.properties;
  std::string drawn = *properties.at("Match_MapName").Get<std::string>();
  // Peer 1 would rather play another map of the catalogue than the one the master drew.
  std::string wanted = drawn == kRaces[0].mapName ? kRaces[1].mapName : kRaces[0].mapName;
  // The name written is a real map of the catalogue, so it can be refused only because of who
  // wrote it.
  loader.SetRoomMapName(1, wanted);
  EXPECT_EQ(loader.RunUntilMap(6.0), drawn);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(loader.room.Scene(i), drawn) << "peer " << i;
  // Read on peer 2, which is neither the writer nor the master.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "who is not the master client, ignored"));
}

TEST(MapLoader, ANameChangedAfterTheChoiceKeepsTheChosenMap) {
  MapLoaderRoom loader(2, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  loader.EnterLoader();
  // Two seconds is past the reading of the choice at 1.5 s, so the target is settled.
  loader.room.h.Tick(static_cast<int>(2.0 * kTicksPerSecond));
  std::string chosen = loader.Loader(1)->targetMapName;
  ASSERT_FALSE(chosen.empty());
  // Written by the master itself, so the writer is no reason to refuse it. The peers must keep to
  // what they already chose, for the scene as well as for the report.
  loader.SetRoomMapName(0, "Nowhere");
  EXPECT_EQ(loader.RunUntilMap(5.0), chosen);
  EXPECT_EQ(loader.room.Scene(1), chosen);
  loader.room.h.Tick(5);
  ASSERT_EQ(loader.PlayPosts(1).size(), 1u);
  EXPECT_EQ(loader.PlayPosts(1)[0].path, "/api/user/playmap/" + chosen);
}

TEST(MapLoader, LosingTheConnectionLeavesTheMatchAndRemovesTheLoadingView) {
  MapLoaderRoom loader(2, 20, kRaces);
  ASSERT_TRUE(loader.SetUp());
  loader.EnterLoader();
  // 0.2 s, before the arrivals are counted, so the connection is lost while the loader is still
  // waiting.
  loader.room.h.Tick(10);
  loader.room.h.client(1).Disconnect();
  ASSERT_TRUE(loader.room.RunUntilScene("Loading", 100, {1}));
  // The match state itself survives the way out, with its names cleared and the disconnection
  // marked.
  EXPECT_TRUE(loader.room.Match(1)->currentNames().empty());
  EXPECT_TRUE(loader.room.Match(1)->disconnected);
  EXPECT_EQ(loader.Screen(1), nullptr) << "the instance goes with the view";
  // Searches the objects themselves, so a view that had merely given up its place as the instance
  // would be found.
  EXPECT_EQ(loader.room.h.app(1).FindObjectOfType<game::LoadingMapScreen>(), nullptr);
  // A view made later takes the place.
  loader.room.As(1, [&] { loader.room.h.app(1).Instantiate("LoadingMapScreen"); });
  EXPECT_NE(loader.Screen(1), nullptr);
}

// --- the loading view ---

float Alpha(const engine::ObjectRef& ref) {
  return ref->GetComponent<engine::CanvasGroup>()->alpha;
}

TEST(LoadingView, FadesInShowsTheBackdropAndMusicThenFadesOutToTheRoundLabel) {
  MapLoaderRoom loader(1, 1, kRaces);
  ASSERT_TRUE(loader.SetUp());
  auto* screen = loader.Screen(0);
  ASSERT_NE(screen, nullptr);
  // The tick counts below are worked out for a fade of one second and would no longer fit another
  // duration.
  ASSERT_FLOAT_EQ(screen->fadeDuration, 1.0f);
  auto* music = screen->source->GetComponent<engine::AudioSource>();
  ASSERT_NE(music, nullptr);
  // The volume found at the start is kept, because the fade-out changes the one on the source.
  EXPECT_FLOAT_EQ(screen->defaultVolume, music->volume);
  loader.room.As(0, [&] { screen->ShowScreen(); });
  // 12 ticks are 0.24 s, so the opacity is 0.24. Before the half-way point the plain background is
  // shown, with neither effects nor music.
  loader.room.h.Tick(12);  // about a quarter
  EXPECT_NEAR(Alpha(screen->canvasGroup), 0.25f, 0.03f);
  EXPECT_TRUE(screen->background->activeSelf());
  EXPECT_FALSE(screen->backgroundVFX->activeSelf());
  EXPECT_FALSE(music->isPlaying());
  loader.room.h.Tick(20);  // past half way
  EXPECT_TRUE(screen->backgroundVFX->activeSelf());
  EXPECT_TRUE(music->isPlaying());
  // 52 ticks in all, 1.04 s: the view is opaque and the plain background behind the effects is no
  // longer needed.
  loader.room.h.Tick(20);
  EXPECT_FLOAT_EQ(Alpha(screen->canvasGroup), 1.0f);
  EXPECT_FALSE(screen->background->activeSelf());

  loader.room.As(0, [&] {
    // Stored in the match state as well as shown, because the round label is checked for this map
    // after the view is hidden.
    loader.room.Match(0)->targetMap = Map("Ramp");
    screen->ShowMap(*loader.room.Match(0)->targetMap);
  });
  // The card is full after 1/1.5 s, about 33 ticks; 17 ticks are 0.34 s and give 0.51.
  loader.room.h.Tick(17);  // half of d / 1.5
  EXPECT_NEAR(Alpha(screen->mapInfoCanvasGroup), 0.5f, 0.05f);
  loader.room.h.Tick(20);
  EXPECT_FLOAT_EQ(Alpha(screen->mapInfoCanvasGroup), 1.0f);

  float volume = music->volume;
  loader.room.As(0, [&] { screen->HideScreen(); });
  // Checked before a tick has run: the view counts as hidden at once, while the fade has yet to
  // play.
  EXPECT_FALSE(screen->shown());
  loader.room.h.Tick(10);  // 0.2 s
  // After 0.2 s the view has lost 0.2/2 and the music 2 times 0.2 of its volume, which leaves 0.9
  // and 0.6.
  EXPECT_NEAR(Alpha(screen->canvasGroup), 0.9f, 0.02f);
  EXPECT_NEAR(music->volume, volume * 0.6f, 0.05f);
  EXPECT_TRUE(screen->background->activeSelf());
  EXPECT_FALSE(screen->backgroundVFX->activeSelf());
  // 30 ticks are 0.6 s. Past half the duration the view drops to 0 at once, and the card and the
  // label follow from that moment.
  loader.room.h.Tick(20);
  EXPECT_FLOAT_EQ(Alpha(screen->canvasGroup), 0.0f);
  EXPECT_FLOAT_EQ(Alpha(screen->mapInfoCanvasGroup), 0.0f);
  EXPECT_FLOAT_EQ(music->volume, 0.0f);
  EXPECT_TRUE(music->isPlaying()) << "stopped only at twice the fade";
  auto* clips = screen->anim->GetComponent<engine::ClipPlayer>();
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->currentClip(), game::LoadingMapScreen::kShowMapLabel);
  EXPECT_EQ(screen->labelMapNameText->GetComponent<engine::Text>()->text, "Ramp");
  // Map sets an instruction but no objective, and the instruction is what this line of the label
  // shows.
  EXPECT_EQ(screen->labelObjectiveText->GetComponent<engine::Text>()->text, "Play Ramp");
  EXPECT_EQ(screen->labelIcon->GetComponent<engine::Image>()->sprite, "Maps/RampLabel");
  // 110 ticks since the hiding, 2.2 s, which is past twice the fade.
  loader.room.h.Tick(80);
  EXPECT_FALSE(music->isPlaying());
}

TEST(LoadingView, StaysWhileASinglePlayerIsLeftToBeCrowned) {
  MapLoaderRoom loader(1, 1, kRaces);
  ASSERT_TRUE(loader.SetUp());
  auto* screen = loader.Screen(0);
  loader.room.As(0, [&] { screen->ShowScreen(); });
  // 1.2 s, so the fade-in is over and the opacity checked at the end is that of a finished view.
  loader.room.h.Tick(60);
  loader.room.As(0, [&] {
    // One qualified name means that the match has its winner. HideScreen must then leave the view
    // up; otherwise it would be gone after half a second, well within the 60 ticks below.
    loader.room.Match(0)->AddQualified("player0");
    screen->HideScreen();
  });
  loader.room.h.Tick(60);
  EXPECT_TRUE(screen->shown());
  EXPECT_FLOAT_EQ(Alpha(screen->canvasGroup), 1.0f);
}

// --- the play-map report, over HTTP ---

struct ReportCase {
  const char* name;
  const char* map;
  // The request target as sent, still encoded; the plain name is compared separately through the
  // request's path.
  const char* target;
  const char* body;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << c.map;
}

class PlayReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PlayReport, NamesTheMapInOnePercentEncodedPathSegment) {
  const ReportCase& c = GetParam();
  // Declared before the app, so the server is still there while the app shuts down. Its address
  // goes into the options before they are moved into the app.
  testing_support::ScriptedBackend backend;
  testing_support::TempDir user;
  auto registry = std::make_shared<engine::ComponentRegistry>();
  game::RegisterMatchComponents(*registry);
  net::RegisterNetComponents(*registry);
  auto options = testing_support::TestAppOptions(user, registry);
  options.settings.Set("backend.baseUrl", backend.BaseUrl());
  engine::App app(std::move(options));
  engine::AppScope scope(app);
  app.scenes().AddSceneDocument("Start", json{{"objects", json::array()}});
  app.scenes().LoadSceneImmediately("Start");
  // Installed before the match state is created, so that a failure to create it can be printed
  // with the reason from the log.
  engine::LogCapture log(app.log());
  app.Instantiate("RunTimeManager");
  auto* match = game::RunTimeManager::Instance();
  ASSERT_NE(match, nullptr) << testing::PrintToString(log.Texts());
  // The routine runs on the match state and advances with the app's ticks, so nothing is finished
  // when this call returns.
  match->StartRoutine(game::MapLoader::PlayReport(app, c.map));
  // The reply comes from the server's thread: real time, a frame at a time.
  for (int i = 0; i < 2000 && !log.Contains("Form upload complete!"); ++i) {
    app.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log.Contains("Form upload complete!"));
  auto requests = backend.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, c.target);
  // The decoded path is the fixed prefix followed by the raw name, so a slash or question mark in
  // the name has not ended the segment.
  EXPECT_EQ(requests[0].path, std::string(game::MapLoader::kPlayMapPath) + c.map)
      << "one segment, the name as it is";
  EXPECT_EQ(requests[0].body, c.body);
}

// The same name is encoded in two ways: a blank is "%20" in the path and "+" in the form. Slash,
// question mark, equals sign and hash are escaped in both, and a percent sign becomes "%25", so
// that decoding gives the name back once.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayReport,
    ::testing::Values(
        ReportCase{"Plain", "RampRush", "/api/user/playmap/RampRush", "map_name=RampRush"},
        ReportCase{"Blank", "Lake View", "/api/user/playmap/Lake%20View", "map_name=Lake+View"},
        ReportCase{"PathAndQuery", "../admin?x=1#top", "/api/user/playmap/..%2Fadmin%3Fx%3D1%23top",
                   "map_name=..%2Fadmin%3Fx%3D1%23top"},
        ReportCase{"Percent", "100%", "/api/user/playmap/100%25", "map_name=100%25"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayReportFailure, IsLoggedAndNotSentAgain) {
  // Answers each request with 500, so a second attempt would fail as well and be counted.
  testing_support::ScriptedBackend backend([](const auto&, int) {
    testing_support::ScriptedBackend::Reply reply;
    reply.status = 500;
    return reply;
  });
  testing_support::TempDir user;
  auto registry = std::make_shared<engine::ComponentRegistry>();
  game::RegisterMatchComponents(*registry);
  net::RegisterNetComponents(*registry);
  auto options = testing_support::TestAppOptions(user, registry);
  options.settings.Set("backend.baseUrl", backend.BaseUrl());
  engine::App app(std::move(options));
  engine::AppScope scope(app);
  app.scenes().AddSceneDocument("Start", json{{"objects", json::array()}});
  app.scenes().LoadSceneImmediately("Start");
  app.Instantiate("RunTimeManager");
  engine::LogCapture log(app.log());
  game::RunTimeManager::Instance()->StartRoutine(game::MapLoader::PlayReport(app, "RampRush"));
  // Ends at the logged error; with a success instead, the loop would run out and the checks below
  // would fail.
  for (int i = 0; i < 2000 && !log.Contains("Error: "); ++i) {
    app.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Error: "));
  EXPECT_FALSE(log.Contains("Form upload complete!"));
  // Gives a repeated attempt time to go out before the requests are counted.
  app.Tick(100);
  EXPECT_EQ(backend.Requests().size(), 1u);
}

}  // namespace
