/*
 * Puts three peers into one room and checks what each of them ends up with after calls,
 * instantiations, movement, destruction and a late join. The peers share one component registry
 * and get the same scene documents and template, so a name or view id refers to the same object on
 * each. A test acts on one peer, ticks the harness so that messages travel, then reads the
 * recording component on the other peers. Scenes are opened explicitly, because a call finds its
 * target only once the scene holding that view id is open on the receiver.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/TransformView.h"
#include "tests/support/RoomHarness.h"

namespace {

using nlohmann::json;
using testing_support::RoomHarness;

// Records what reaches it; master-only calls are checked against the room's current master, as
// game code does with the sender every call carries.
class Echo : public engine::Component {
 public:
  // Handlers are registered on the view of the same object, and that view is used without a null
  // check. An object carrying this component must therefore carry a NetworkView as well, as the
  // scene documents and the template below do.
  void Awake() override {
    auto* view = GetComponent<net::NetworkView>();
    view->RegisterRpc("Say", *this, &Echo::Say);
    view->RegisterRpc("MasterOnly", *this, &Echo::MasterOnly);
  }
  // Text and sender go into one string, so a single comparison checks both: "hi" from actor 1 is
  // stored as "hi@1".
  void Say(std::string text, const net::RPCInfo& info) {
    heard.push_back(text + "@" + std::to_string(info.sender));
  }
  // The comparison uses the master known when the call runs, not when it was sent. With no current
  // room the call counts as refused, and the null test must stay first because the second half
  // reads the room.
  void MasterOnly(int32_t value, const net::RPCInfo& info) {
    auto* room = app().Service<net::NetworkService>()->client().CurrentRoom();
    if (!room || info.sender != room->master) {
      ++refused;
      return;
    }
    accepted.push_back(value);
  }
  std::vector<std::string> heard;
  std::vector<int32_t> accepted;
  int refused = 0;
};

// The inner lists are spelled json::array because nlohmann reads a brace list made up of
// string-led pairs as an object, which would change the shape of the document.
json SceneWithView(int viewId, const std::string& name) {
  return json{
      {"objects", json::array({{{"name", name},
                                {"components", json::array({{{"type", "NetworkView"},
                                                             {"fields", {{"viewId", viewId}}}},
                                                            {{"type", "Echo"}}})}}})}};
}

// The registry has to know the net components and Echo before a scene or template that names them
// is built, so it is filled here and handed over through the options.
RoomHarness::Options HarnessOptions(int peers) {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  registry->Register<Echo>("Echo");
  RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = registry;
  options.peers.setUp = [](engine::App& app, int) {
    app.scenes().AddSceneDocument("Arena", SceneWithView(5, "Board"));
    app.scenes().AddSceneDocument("Later", SceneWithView(7, "Sign"));
    // Two views without a typed id around one with.
    json untyped = json::array({{{"type", "NetworkView"}}, {{"type", "Echo"}}});
    json course = SceneWithView(5, "Typed");
    // Inserting at the front and appending at the back gives the order Gate, Typed, Row/Gate2.
    // Gate2 sits one level down, so numbering has to cover children as well as top-level objects.
    course["objects"].insert(course["objects"].begin(),
                             json{{"name", "Gate"}, {"components", untyped}});
    course["objects"].push_back(
        json{{"name", "Row"},
             {"children", json::array({{{"name", "Gate2"}, {"components", untyped}}})}});
    app.scenes().AddSceneDocument("Course", course);
    // No viewId is typed here, as several instances may come from one template; the test reads the
    // id from the instance it made.
    app.templates().Add("Mover", json{{"object",
                                       {{"name", "Mover"},
                                        {"components", json::array({{{"type", "NetworkView"}},
                                                                    {{"type", "TransformView"}},
                                                                    {{"type", "Echo"}}})}}}});
  };
  return options;
}

// Returns null when the peer has no such object or the object has no Echo. Tests that dereference
// the result directly rely on the object being in that peer's open scene at that moment.
Echo* EchoOn(RoomHarness& h, size_t peer, const std::string& object) {
  engine::GameObject* found = h.app(peer).Find(object);
  return found ? found->GetComponent<Echo>() : nullptr;
}

// The harness is a member, so each test starts with fresh peers and a fresh room.
struct Rooms : ::testing::Test {
  RoomHarness h{HarnessOptions(3)};
  void SetUp() override {
    // Arena is opened before connecting, so "Board" with id 5 already exists on every peer when
    // the first call can arrive.
    for (size_t i = 0; i < h.size(); ++i) h.app(i).scenes().LoadSceneImmediately("Arena");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can take a joined room
    // for granted.
    ASSERT_TRUE(h.ConnectAll());
    ASSERT_TRUE(h.JoinAll("room"));
  }
  // Expected senders are built from this value because a peer index counts harness slots from 0
  // and need not equal the actor number.
  int32_t Actor(size_t peer) { return h.client(peer).LocalActor(); }
};

TEST_F(Rooms, AnAllCallRunsOnTheSenderAtOnceAndOnTheOthersAfterDelivery) {
  h.peers().With(0, [](engine::App& app) {
    app.Find("Board")->GetComponent<net::NetworkView>()->RPC("Say", net::RpcMode::All,
                                                             std::string("hi"));
  });
  std::string expected = "hi@" + std::to_string(Actor(0));
  // No tick has passed since the call, so an entry here can only come from the sender running it
  // locally inside RPC. For the same reason peer 1 must still be empty.
  EXPECT_EQ(EchoOn(h, 0, "Board")->heard, std::vector<std::string>{expected});
  EXPECT_TRUE(EchoOn(h, 1, "Board")->heard.empty());
  ASSERT_TRUE(h.RunUntil([&] { return EchoOn(h, 2, "Board")->heard.size() == 1; }, 50));
  EXPECT_EQ(EchoOn(h, 1, "Board")->heard, std::vector<std::string>{expected});
  EXPECT_EQ(EchoOn(h, 0, "Board")->heard.size(), 1u);  // the sender did not get it twice
}

TEST_F(Rooms, AfterAMasterHandOverOnlyTheNewMastersCallsAreAccepted) {
  auto send = [&](size_t peer, int32_t value) {
    h.peers().With(peer, [&](engine::App& app) {
      app.Find("Board")->GetComponent<net::NetworkView>()->RPC("MasterOnly",
                                                               net::RpcMode::AllViaServer, value);
    });
  };
  // Both calls go through the server. Peer 0 is master at this point, so value 1 is accepted and
  // value 2 is refused.
  send(0, 1);
  send(1, 2);
  h.Tick(20);
  EXPECT_EQ(EchoOn(h, 2, "Board")->accepted, std::vector<int32_t>{1});
  EXPECT_EQ(EchoOn(h, 2, "Board")->refused, 1);

  h.client(0).SetMasterClient(Actor(1));
  // The next calls wait until peer 2 has learned of the new master, since its handler judges the
  // sender by its own view of the room.
  ASSERT_TRUE(h.RunUntil([&] { return h.client(2).CurrentRoom()->master == Actor(1); }, 50));
  send(0, 3);
  send(1, 4);
  h.Tick(20);
  // The roles are now swapped: 3 from the old master is refused and 4 is accepted. Added to the
  // first round, that gives accepted {1, 4} and two refusals on each peer, the senders included.
  for (size_t peer = 0; peer < 3; ++peer) {
    EXPECT_EQ(EchoOn(h, peer, "Board")->accepted, (std::vector<int32_t>{1, 4})) << peer;
    EXPECT_EQ(EchoOn(h, peer, "Board")->refused, 2) << peer;
  }
}

TEST_F(Rooms, ACallForAnObjectNotYetSpawnedIsAppliedOnceItIs) {
  // Peer 0 is already in the scene that holds object 7; peer 1 is not.
  h.app(0).scenes().LoadSceneImmediately("Later");
  h.peers().With(0, [](engine::App& app) {
    app.Find("Sign")->GetComponent<net::NetworkView>()->RPC("Say", net::RpcMode::AllViaServer,
                                                            std::string("early"));
  });
  h.Tick(20);
  // Peer 1 has no view 7 yet, so the call is kept and counted rather than dropped.
  EXPECT_EQ(h.network(1).PendingCount(), 1u);
  h.app(1).scenes().LoadSceneImmediately("Later");
  // Opening the scene is not enough for this check; the kept call is given one tick to be applied.
  h.Tick(1);
  EXPECT_EQ(EchoOn(h, 1, "Sign")->heard,
            std::vector<std::string>{"early@" + std::to_string(Actor(0))});
  EXPECT_EQ(h.network(1).PendingCount(), 0u);
}

// Every peer builds the same file, so every peer gives an untyped view the same id; calls reach
// the same object everywhere.
TEST_F(Rooms, ScenesViewsWithoutATypedIdGetTheSameIdOnEveryPeer) {
  for (size_t i = 0; i < h.size(); ++i) h.app(i).scenes().LoadSceneImmediately("Course");
  for (size_t peer = 0; peer < h.size(); ++peer) {
    auto view = [&](const std::string& path) {
      return h.app(peer).Find(path)->GetComponent<net::NetworkView>();
    };
    // An assigned id is the first assigned id plus the view's place in the scene. Gate has place
    // 0, Typed has place 1 but keeps its 5, and Row/Gate2 has place 2, hence the + 2 below.
    EXPECT_EQ(view("Gate")->ViewId(), net::kFirstAssignedSceneObjectId) << peer;
    EXPECT_TRUE(view("Gate")->IdAssigned());
    EXPECT_EQ(view("Typed")->ViewId(), 5) << peer;
    EXPECT_FALSE(view("Typed")->IdAssigned());
    // The typed view holds its place in the order, so typing or dropping it moves no other id.
    EXPECT_EQ(view("Row/Gate2")->ViewId(), net::kFirstAssignedSceneObjectId + 2) << peer;
    EXPECT_TRUE(view("Row/Gate2")->IsSceneView());
    EXPECT_EQ(h.network(peer).FindView(net::kFirstAssignedSceneObjectId + 2), view("Row/Gate2"));
  }
  h.peers().With(1, [](engine::App& app) {
    app.Find("Row/Gate2")
        ->GetComponent<net::NetworkView>()
        ->RPC("Say", net::RpcMode::AllViaServer, std::string("lap"));
  });
  std::string expected = "lap@" + std::to_string(Actor(1));
  // The condition includes the calling peer, because a call sent via the server is awaited there
  // like anywhere else.
  ASSERT_TRUE(h.RunUntil(
      [&] {
        for (size_t peer = 0; peer < h.size(); ++peer) {
          if (EchoOn(h, peer, "Row/Gate2")->heard.size() != 1) return false;
        }
        return true;
      },
      50));
  for (size_t peer = 0; peer < h.size(); ++peer) {
    EXPECT_EQ(EchoOn(h, peer, "Row/Gate2")->heard, std::vector<std::string>{expected}) << peer;
    // The other untyped view must stay silent; an id shifted on one peer would send the call to
    // the wrong object.
    EXPECT_TRUE(EchoOn(h, peer, "Gate")->heard.empty()) << peer;
  }
}

TEST_F(Rooms, AnObjectInstantiatedByOnePeerAppearsAndMovesOnTheOthers) {
  engine::GameObject* mine = nullptr;
  h.peers().With(0, [&](engine::App& app) {
    mine = app.Service<net::NetworkService>()->Instantiate("Mover", engine::Vec3(1, 0, 0),
                                                           engine::QuatIdentity());
  });
  ASSERT_NE(mine, nullptr);
  auto* view = mine->GetComponent<net::NetworkView>();
  EXPECT_TRUE(view->IsMine());
  int32_t id = view->ViewId();
  // The creator has its object at once, while the others need ticks until the instantiation
  // arrives, so nothing is read from them before both know the id.
  ASSERT_TRUE(
      h.RunUntil([&] { return h.network(1).FindView(id) && h.network(2).FindView(id); }, 50));
  for (size_t peer : {1u, 2u}) {
    auto* remote = h.network(peer).FindView(id);
    EXPECT_FALSE(remote->IsMine());
    EXPECT_EQ(remote->CreatorNickname(), "player0");
    EXPECT_EQ(remote->gameObject().transform().position(), engine::Vec3(1, 0, 0));
  }
  h.Tick(10);
  // The owner jumps from x = 1 to x = 11. After ten ticks the copies need only have passed 1.5,
  // which proves that they have started to follow; after fifty more they must be within 0.01 of
  // 11.
  mine->transform().SetPosition(engine::Vec3(11, 0, 0));
  // The default serialisation rate is 10 per second: two periods are ten ticks.
  h.Tick(10);
  for (size_t peer : {1u, 2u}) {
    EXPECT_GT(h.network(peer).FindView(id)->transform().position().x, 1.5f) << peer;
  }
  h.Tick(50);
  for (size_t peer : {1u, 2u}) {
    EXPECT_NEAR(h.network(peer).FindView(id)->transform().position().x, 11.0f, 0.01f) << peer;
  }

  h.peers().With(0, [&](engine::App& app) { app.Service<net::NetworkService>()->Destroy(*mine); });
  // From here on the object is looked up by id or name, as the pointer to it may no longer be
  // valid.
  ASSERT_TRUE(
      h.RunUntil([&] { return !h.network(1).FindView(id) && !h.network(2).FindView(id); }, 50));
  h.Tick();
  EXPECT_EQ(h.app(1).Find("Mover"), nullptr);
}

TEST_F(Rooms, ABadCallIsDroppedWithItsLogLineAndTheReceiverGoesOn) {
  engine::LogCapture log(h.app(1).log());
  // These calls go straight through the client with a raw id, name and value list. The first three
  // fail on the name, the type and the count in turn; the last is correct and shows that the
  // earlier ones did not block it.
  h.client(0).Rpc(5, "Nope", net::RpcMode::AllViaServer, {});
  h.client(0).Rpc(5, "Say", net::RpcMode::AllViaServer, {net::Value(int32_t{1})});
  h.client(0).Rpc(5, "Say", net::RpcMode::AllViaServer, {});
  h.client(0).Rpc(5, "Say", net::RpcMode::AllViaServer, {net::Value("fine")});
  h.Tick(20);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "has no operation Nope"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           "call Say to \"Board\" from actor " + std::to_string(Actor(0)) +
                               " dropped: argument 1 should be string, got int32"));
  // Say has two parameters, but the RPCInfo one is filled in by the receiver and is not counted,
  // so one argument is expected.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "expects 1 argument(s), got 0"));
  EXPECT_EQ(EchoOn(h, 1, "Board")->heard,
            std::vector<std::string>{"fine@" + std::to_string(Actor(0))});
}

// This test does not use the fixture, because the fixture joins all three peers at once and here
// the third must stay out until the calls have been made.
TEST(RoomsLateJoin, BufferedCallsReachALateJoinersSceneObjectsAfterItsSceneHasLoaded) {
  RoomHarness h(HarnessOptions(3));
  for (size_t i = 0; i < 2; ++i) h.app(i).scenes().LoadSceneImmediately("Arena");
  ASSERT_TRUE(h.ConnectAll());
  net::RoomOptions options;
  h.client(0).CreateRoom("late", options);
  ASSERT_TRUE(h.RunUntil([&] { return h.client(0).InRoom(); }, 100));
  h.client(1).JoinRoom("late");
  ASSERT_TRUE(h.RunUntil([&] { return h.client(1).InRoom(); }, 100));
  for (const char* text : {"one", "two", "three"}) {
    h.client(0).Rpc(5, "Say", net::RpcMode::AllBufferedViaServer, {net::Value(text)});
  }
  h.Tick(10);

  // The late joiner is still loading the scene when the buffered calls arrive.
  engine::SceneLoad load;
  h.peers().With(2, [&](engine::App& app) {
    load = app.scenes().LoadSceneAsync("Arena");
    // Activation is held back in the same step that starts the load, before any tick could open
    // the scene.
    load.SetAllowSceneActivation(false);
  });
  h.client(2).JoinRoom("late");
  ASSERT_TRUE(h.RunUntil([&] { return h.client(2).InRoom(); }, 100));
  h.Tick(20);
  // Twenty ticks after joining, all three buffered calls have arrived and wait, since "Board" does
  // not exist on this peer yet.
  EXPECT_EQ(h.network(2).PendingCount(), 3u);
  EXPECT_EQ(h.app(2).Find("Board"), nullptr);
  load.SetAllowSceneActivation(true);
  ASSERT_TRUE(h.RunUntil([&] { return load.IsDone(); }, 20));
  h.Tick();
  std::string from = "@" + std::to_string(h.client(0).LocalActor());
  // The calls must come out in the order they were made, and still carry the actor who made them.
  EXPECT_EQ(EchoOn(h, 2, "Board")->heard,
            (std::vector<std::string>{"one" + from, "two" + from, "three" + from}));
}

}  // namespace
