// Traffic that crosses a scene transition: calls, instantiations and streamed state reach the
// scene their sender was in when it sent them, whichever scene the receiver is in or loading when
// they arrive.
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace {

using nlohmann::json;
using testing_support::RoomHarness;

// Records the calls that reach it, in order.
class Heard : public engine::Component {
 public:
  void Awake() override {
    GetComponent<net::NetworkView>()->RegisterRpc("Say", *this, &Heard::Say);
  }
  void Say(std::string text) { lines.push_back(text); }
  std::vector<std::string> lines;
};

// The master makes a network object as soon as its scene wakes, as a map's spawner does.
class SpawnOnAwake : public engine::Component {
 public:
  void Awake() override {
    auto* network = app().Service<net::NetworkService>();
    if (network && network->client().IsMasterClient()) {
      network->Instantiate("Mover", engine::Vec3(2, 0, 0), engine::QuatIdentity());
    }
  }
};

json Object(const std::string& name, int viewId) {
  json view = {{"type", "NetworkView"}};
  if (viewId != 0) view["fields"] = {{"viewId", viewId}};
  return {{"name", name}, {"components", json::array({view, {{"type", "Heard"}}})}};
}

// "Arena" and "Course" both hold a view with the typed id 5 (and builder-assigned ids from the
// same start), as different maps do: a call meant for one scene lands on the other's object if
// it is delivered into the wrong scene.
RoomHarness::Options Options(int peers, net::NetworkServiceSettings service = {}) {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  registry->Register<Heard>("Heard");
  registry->Register<SpawnOnAwake>("SpawnOnAwake");
  RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = registry;
  options.service = service;
  options.peers.setUp = [](engine::App& app, int) {
    app.scenes().AddSceneDocument("Lobby", json{{"objects", json::array({Object("Desk", 0)})}});
    app.scenes().AddSceneDocument(
        "Arena", json{{"objects", json::array({Object("Board", 5), Object("Gate", 0)})}});
    app.scenes().AddSceneDocument(
        "Course", json{{"objects", json::array({Object("Typed", 5), Object("Flag", 0)})}});
    app.templates().Add("Mover", json{{"object",
                                       {{"name", "Mover"},
                                        {"components", json::array({{{"type", "NetworkView"}},
                                                                    {{"type", "TransformView"}},
                                                                    {{"type", "Heard"}}})}}}});
    app.templates().Add("Keeper", json{{"object", Object("Keeper", 1)}});
    app.scenes().AddSceneDocument(
        "Spawn",
        json{{"objects",
              json::array({{{"name", "Spawner"},
                            {"components", json::array({{{"type", "SpawnOnAwake"}}})}}})}});
  };
  return options;
}

struct SceneHold : ::testing::Test {
  explicit SceneHold(net::NetworkServiceSettings service = {}) : h(Options(3, service)) {}
  RoomHarness h;

  void Start(const std::string& scene, size_t members, net::RoomOptions options = {}) {
    for (size_t i = 0; i < h.size(); ++i) h.app(i).scenes().LoadSceneImmediately(scene);
    ASSERT_TRUE(h.ConnectAll());
    h.client(0).CreateRoom("room", options);
    ASSERT_TRUE(h.RunUntil([&] { return h.client(0).InRoom(); }, 100));
    for (size_t i = 1; i < members; ++i) Join(i);
  }
  void Join(size_t peer) {
    h.client(peer).JoinRoom("room");
    ASSERT_TRUE(h.RunUntil([&] { return h.client(peer).InRoom(); }, 100));
  }
  // A background load whose activation waits until Finish.
  engine::SceneLoad BeginLoad(size_t peer, const std::string& scene) {
    engine::SceneLoad load;
    h.peers().With(peer, [&](engine::App& app) {
      load = app.scenes().LoadSceneAsync(scene);
      load.SetAllowSceneActivation(false);
    });
    return load;
  }
  void Finish(engine::SceneLoad& load) {
    load.SetAllowSceneActivation(true);
    ASSERT_TRUE(h.RunUntil([&] { return load.IsDone(); }, 50));
    h.Tick(5);
  }
  void Say(size_t peer, const std::string& object, const std::string& text,
           net::RpcMode mode = net::RpcMode::All) {
    h.peers().With(peer, [&](engine::App& app) {
      app.Find(object)->GetComponent<net::NetworkView>()->RPC("Say", mode, text);
    });
  }
  engine::GameObject* Spawn(size_t peer, const std::string& templateName = "Mover") {
    engine::GameObject* made = nullptr;
    h.peers().With(peer, [&](engine::App& app) {
      made = app.Service<net::NetworkService>()->Instantiate(templateName, engine::Vec3(1, 0, 0),
                                                             engine::QuatIdentity());
    });
    return made;
  }
  std::vector<std::string> LinesOf(size_t peer, const std::string& object) {
    engine::GameObject* found = h.app(peer).Find(object);
    if (!found) return {"<no " + object + ">"};
    return found->GetComponent<Heard>()->lines;
  }
  net::NetworkView* ViewOf(size_t peer, int32_t id) { return h.network(peer).FindView(id); }
};

// A peer that loads the next scene more slowly than the sender: it is still in the old scene (or
// already loading, activation held back) when the traffic for the new one arrives.
struct SlowerPeer : SceneHold, ::testing::WithParamInterface<bool> {};

TEST_P(SlowerPeer, GetsTheNewScenesCallsObjectsAndStreamsInTheNewSceneInOrder) {
  const bool loadingAlready = GetParam();
  Start("Arena", 2);
  engine::SceneLoad slow;
  if (loadingAlready) slow = BeginLoad(1, "Course");
  h.app(0).scenes().LoadSceneImmediately("Course");
  Say(0, "Typed", "one");
  Say(0, "Typed", "two", net::RpcMode::AllViaServer);
  engine::GameObject* mover = Spawn(0);
  ASSERT_NE(mover, nullptr);
  int32_t id = mover->GetComponent<net::NetworkView>()->ViewId();
  Say(0, "Mover", "hello", net::RpcMode::AllBuffered);
  Say(0, "Typed", "three", net::RpcMode::AllBufferedViaServer);
  h.Tick(10);
  mover->transform().SetPosition(engine::Vec3(11, 0, 0));
  h.Tick(20);

  // Nothing of the new scene landed on the old scene's objects of the same ids.
  EXPECT_EQ(LinesOf(1, "Board"), std::vector<std::string>{});
  if (!loadingAlready) slow = BeginLoad(1, "Course");
  h.Tick(10);
  Finish(slow);
  EXPECT_EQ(LinesOf(1, "Typed"), (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_NE(ViewOf(1, id), nullptr);
  EXPECT_EQ(ViewOf(1, id)->gameObject().scene(), &h.app(1).scenes().activeScene());
  EXPECT_EQ(LinesOf(1, "Mover"), std::vector<std::string>{"hello"});
  h.Tick(40);
  EXPECT_NEAR(ViewOf(1, id)->transform().position().x, 11.0f, 0.01f);
  EXPECT_EQ(h.network(1).PendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Loads, SlowerPeer, ::testing::Values(false, true), [](const auto& info) {
  return info.param ? "LoadingWhenItArrives" : "StillInTheOldScene";
});

// Objects made while the new scene's objects wake already belong to the new scene.
TEST_F(SceneHold, AnObjectMadeAsTheSceneWakesBelongsToThatScene) {
  Start("Arena", 2);
  h.app(0).scenes().LoadSceneImmediately("Spawn");
  h.Tick(10);
  EXPECT_EQ(h.app(1).Find("Mover"), nullptr);
  h.app(1).scenes().LoadSceneImmediately("Spawn");
  h.Tick(2);
  engine::GameObject* mover = h.app(1).Find("Mover");
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->scene(), &h.app(1).scenes().activeScene());
}

TEST_F(SceneHold, TrafficOfASceneTheReceiverLeftIsDroppedNotBuiltIntoTheNextOne) {
  Start("Arena", 2);
  h.app(1).scenes().LoadSceneImmediately("Course");
  // Peer 0 is still in "Arena": its calls and its new object belong to a scene peer 1 has left.
  Say(0, "Board", "stale", net::RpcMode::AllBufferedViaServer);
  engine::GameObject* old = Spawn(0);
  ASSERT_NE(old, nullptr);
  int32_t oldId = old->GetComponent<net::NetworkView>()->ViewId();
  h.Tick(30);
  EXPECT_EQ(LinesOf(1, "Typed"), std::vector<std::string>{});
  EXPECT_EQ(ViewOf(1, oldId), nullptr);
  EXPECT_EQ(h.network(1).PendingCount(), 0u);

  // Once the sender has moved on too, its traffic for the scene both are in arrives as usual.
  h.app(0).scenes().LoadSceneImmediately("Course");
  Say(0, "Typed", "fresh", net::RpcMode::AllViaServer);
  engine::GameObject* fresh = Spawn(0);
  ASSERT_NE(fresh, nullptr);
  int32_t freshId = fresh->GetComponent<net::NetworkView>()->ViewId();
  h.Tick(20);
  EXPECT_EQ(LinesOf(1, "Typed"), std::vector<std::string>{"fresh"});
  EXPECT_NE(ViewOf(1, freshId), nullptr);
  EXPECT_EQ(ViewOf(1, oldId), nullptr);
}

// The fault this guards against: the replay to a joiner was built in whatever scene the joiner
// had open, and the load of the room's scene right after destroyed it.
TEST_F(SceneHold, APeerJoiningWhileTheRoomLoadsASceneSeesEveryObjectOfThatScene) {
  Start("Lobby", 2);
  engine::SceneLoad second = BeginLoad(1, "Course");
  h.app(0).scenes().LoadSceneImmediately("Course");
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* made = Spawn(0);
    ASSERT_NE(made, nullptr);
    ids.push_back(made->GetComponent<net::NetworkView>()->ViewId());
  }
  h.peers().With(0, [&](engine::App& app) {
    app.Service<net::NetworkService>()->FindView(ids[1])->RPC("Say", net::RpcMode::AllBuffered,
                                                              std::string("ready"));
  });
  Say(0, "Typed", "go", net::RpcMode::AllBufferedViaServer);
  h.Tick(5);

  // Peer 2 is in the lobby when it joins, and starts loading the room's scene a little later.
  Join(2);
  h.Tick(10);
  engine::SceneLoad third = BeginLoad(2, "Course");
  h.Tick(5);
  Finish(second);
  Finish(third);
  for (size_t peer : {1u, 2u}) {
    for (int32_t id : ids) {
      ASSERT_NE(ViewOf(peer, id), nullptr) << "peer " << peer << " object " << id;
      EXPECT_EQ(ViewOf(peer, id)->gameObject().scene(), &h.app(peer).scenes().activeScene());
    }
    EXPECT_EQ(ViewOf(peer, ids[1])->GetComponent<Heard>()->lines, std::vector<std::string>{"ready"})
        << peer;
    EXPECT_EQ(LinesOf(peer, "Typed"), std::vector<std::string>{"go"}) << peer;
  }
}

// Scenes come round again in a match (the interlude after every map). A sender already back in a
// scene the receiver has been in before is ahead of it, not behind: held, not dropped.
TEST_F(SceneHold, ASenderAheadInASceneTheReceiverWasInBeforeIsHeldForItsNextVisit) {
  Start("Arena", 2);
  for (size_t peer : {0u, 1u}) h.app(peer).scenes().LoadSceneImmediately("Course");
  Say(0, "Typed", "in the course");
  h.Tick(10);
  h.app(0).scenes().LoadSceneImmediately("Arena");
  Say(0, "Board", "back in the arena");
  h.Tick(10);
  EXPECT_EQ(LinesOf(1, "Typed"), std::vector<std::string>{"in the course"});
  EXPECT_EQ(h.network(1).PendingCount(), 1u);
  h.app(1).scenes().LoadSceneImmediately("Arena");
  h.Tick(2);
  EXPECT_EQ(LinesOf(1, "Board"), std::vector<std::string>{"back in the arena"});
}

// An object whose owner changes while its instantiation waits for the scene is built with the
// owner it has by then.
// Also when the sender said nothing at all in the scenes in between.
TEST_F(SceneHold, ASenderSilentUntilItIsBackInAnEarlierSceneIsHeldToo) {
  Start("Arena", 2);
  for (size_t peer : {0u, 1u}) h.app(peer).scenes().LoadSceneImmediately("Course");
  h.Tick(10);
  h.app(0).scenes().LoadSceneImmediately("Arena");
  Say(0, "Board", "back in the arena");
  h.Tick(10);
  EXPECT_EQ(h.network(1).PendingCount(), 1u);
  h.app(1).scenes().LoadSceneImmediately("Arena");
  h.Tick(2);
  EXPECT_EQ(LinesOf(1, "Board"), std::vector<std::string>{"back in the arena"});
}

TEST_F(SceneHold, AHeldObjectIsBuiltWithItsCurrentOwner) {
  net::RoomOptions options;
  options.keepObjects = true;
  Start("Arena", 3, options);
  for (size_t peer : {0u, 1u}) h.app(peer).scenes().LoadSceneImmediately("Course");
  engine::GameObject* made = Spawn(1);
  ASSERT_NE(made, nullptr);
  int32_t id = made->GetComponent<net::NetworkView>()->ViewId();
  h.Tick(5);
  h.client(1).LeaveRoom();
  ASSERT_TRUE(h.RunUntil(
      [&] {
        const net::ObjectInfo* info = h.client(2).FindObject(id);
        return info && info->owner == h.client(0).LocalActor();
      },
      100));
  h.app(2).scenes().LoadSceneImmediately("Course");
  h.Tick(2);
  ASSERT_NE(ViewOf(2, id), nullptr);
  EXPECT_EQ(ViewOf(2, id)->OwnerActor(), h.client(0).LocalActor());
  EXPECT_EQ(ViewOf(0, id)->OwnerActor(), h.client(0).LocalActor());
}

TEST_F(SceneHold, ObjectsOfThePersistentSceneKeepReceivingDuringALoad) {
  Start("Arena", 2);
  for (size_t peer : {0u, 1u}) {
    h.peers().With(peer,
                   [](engine::App& app) { app.DontDestroyOnLoad(*app.Instantiate("Keeper")); });
  }
  engine::SceneLoad load = BeginLoad(1, "Course");
  h.Tick(5);
  Say(0, "Keeper", "while loading", net::RpcMode::AllViaServer);
  h.Tick(10);
  EXPECT_EQ(LinesOf(1, "Keeper"), std::vector<std::string>{"while loading"});
  // The sender in another scene than the receiver's: still delivered.
  h.app(0).scenes().LoadSceneImmediately("Lobby");
  Say(0, "Keeper", "from the lobby", net::RpcMode::AllViaServer);
  h.Tick(10);
  EXPECT_EQ(LinesOf(1, "Keeper"), (std::vector<std::string>{"while loading", "from the lobby"}));
  Finish(load);
  EXPECT_EQ(LinesOf(1, "Keeper"), (std::vector<std::string>{"while loading", "from the lobby"}));
}

// What waits for a scene not open yet is bounded in number (the oldest goes first) and in time,
// each drop with its log line.
struct HoldBound : SceneHold {
  static net::NetworkServiceSettings Small() {
    net::NetworkServiceSettings s;
    s.pendingMax = 3;
    s.sceneHoldMaxMicros = 2'000'000;
    return s;
  }
  HoldBound() : SceneHold(Small()) {}
};

TEST_F(HoldBound, KeepsTheLatestCallsUpToTheLimit) {
  Start("Arena", 2);
  engine::LogCapture log(h.app(1).log());
  h.app(0).scenes().LoadSceneImmediately("Course");
  for (const char* text : {"a", "b", "c", "d", "e"}) Say(0, "Typed", text);
  h.Tick(10);
  EXPECT_EQ(h.network(1).PendingCount(), 3u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           "call Say for object 5 of scene \"Course\" dropped: too many"));
  h.app(1).scenes().LoadSceneImmediately("Course");
  h.Tick(2);
  EXPECT_EQ(LinesOf(1, "Typed"), (std::vector<std::string>{"c", "d", "e"}));
}

TEST_F(HoldBound, DropsWhatWaitedLongerThanTheLimit) {
  Start("Arena", 2);
  engine::LogCapture log(h.app(1).log());
  h.app(0).scenes().LoadSceneImmediately("Course");
  Say(0, "Typed", "too early");
  h.peers().RunSeconds(2.5);
  EXPECT_EQ(h.network(1).PendingCount(), 0u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "its scene was not opened in time"));
  h.app(1).scenes().LoadSceneImmediately("Course");
  h.Tick(2);
  EXPECT_EQ(LinesOf(1, "Typed"), std::vector<std::string>{});
}

}  // namespace
