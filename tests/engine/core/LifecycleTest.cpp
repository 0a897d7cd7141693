/*
 * Pins down the order in which components receive their lifecycle calls. Recorders append
 * "label:hook" lines to a journal shared with the test, which then compares the whole list, so a
 * missing, extra or misplaced call fails alike. The table cases run one action between two frames;
 * the later tests create objects from inside Update and from a service's delivery hook, where the
 * point is when Start comes. The last ones cover exceptions, delayed destruction and many
 * components at once.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/App.h"
#include "engine/core/AppService.h"
#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"
#include "tests/engine/core/Recorder.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::App;
using engine::GameObject;
using testing_support::Journal;
using testing_support::Recorder;

struct LifecycleCase {
  std::string name;
  // Runs after the object with a Recorder "r" was created and one frame has passed.
  std::function<void(App&, GameObject&, Recorder&)> act;
  std::vector<std::string> expected;  // journal lines after the act and one more frame
  // gtest finds this by argument lookup and prints the case name instead of the raw bytes of the
  // struct.
  friend void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }
};

class LifecycleOrder : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(LifecycleOrder, FollowsTheTable) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto journal = std::make_shared<std::vector<std::string>>();
  GameObject& object = app.CreateObject("obj");
  auto& recorder = object.AddComponent<Recorder>(journal, "r");
  // Uses up Awake, OnEnable, Start and the first frame's updates, so that after the clear the
  // journal holds only what the act and the next frame cause.
  app.Tick();
  journal->clear();
  // The act runs between frames, with the App current through scope. Whatever it only queues has
  // the following Tick to take effect.
  GetParam().act(app, object, recorder);
  app.Tick();
  EXPECT_EQ(*journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LifecycleOrder,
    ::testing::Values(
        LifecycleCase{"frame",
                      [](App&, GameObject&, Recorder&) {},
                      {"r:FixedUpdate", "r:Update", "r:LateUpdate"}},
        LifecycleCase{"disable",
                      [](App&, GameObject&, Recorder& r) { r.SetEnabled(false); },
                      {"r:OnDisable"}},
        LifecycleCase{"disableThenEnable",
                      [](App&, GameObject&, Recorder& r) {
                        // Both switches happen before the next frame, yet each hook still runs:
                        // the pair does not cancel out. Start is absent from the expected list
                        // because the component has already had it.
                        r.SetEnabled(false);
                        r.SetEnabled(true);
                      },
                      {"r:OnDisable", "r:OnEnable", "r:FixedUpdate", "r:Update", "r:LateUpdate"}},
        LifecycleCase{"deactivateObject",
                      [](App&, GameObject& o, Recorder&) { o.SetActive(false); },
                      {"r:OnDisable"}},
        LifecycleCase{"destroy",
                      [](App& app, GameObject& o, Recorder&) { app.Destroy(o); },
                      {"r:OnDisable", "r:OnDestroy"}},
        LifecycleCase{"destroyComponent",
                      [](App& app, GameObject&, Recorder& r) { app.Destroy(r); },
                      {"r:OnDisable", "r:OnDestroy"}},
        LifecycleCase{
            "addSecondComponent",
            [](App&, GameObject& o, Recorder& r) { o.AddComponent<Recorder>(r.journal, "s"); },
            // Awake and OnEnable inside AddComponent; Start only at the next frame.
            {"s:Awake", "s:OnEnable", "s:Start", "r:FixedUpdate", "s:FixedUpdate", "r:Update",
             "s:Update", "r:LateUpdate", "s:LateUpdate"}},
        LifecycleCase{"childOfInactiveParent",
                      [](App& app, GameObject& o, Recorder& r) {
                        // The order matters: with the parent off and the child attached first, the
                        // child is already inactive when its Recorder is added. Added before
                        // SetParent, the Recorder would wake inside AddComponent, as "s" does
                        // above.
                        o.SetActive(false);
                        GameObject& child = app.CreateObject("child");
                        child.transform().SetParent(&o.transform());
                        child.AddComponent<Recorder>(r.journal, "c");
                      },
                      // The parent's OnDisable; the child never wakes while the parent is off.
                      {"r:OnDisable"}},
        LifecycleCase{
            "reactivateWakesChild",
            [](App& app, GameObject& o, Recorder& r) {
              o.SetActive(false);
              GameObject& child = app.CreateObject("child");
              child.transform().SetParent(&o.transform());
              child.AddComponent<Recorder>(r.journal, "c");
              // Switching the parent on enables its own Recorder first and then gives the child
              // the Awake it was owed, followed by OnEnable. The child's Start waits for the next
              // frame, where it comes ahead of every FixedUpdate.
              o.SetActive(true);
            },
            {"r:OnDisable", "r:OnEnable", "c:Awake", "c:OnEnable", "c:Start", "r:FixedUpdate",
             "c:FixedUpdate", "r:Update", "c:Update", "r:LateUpdate", "c:LateUpdate"}}),
    [](const auto& info) { return info.param.name; });

// The journal is checked twice, before and after the Tick, to show which calls belong to
// AddComponent and which to the frame. Start is the first call of the frame.
TEST(Lifecycle, FirstFrameWakesThenStartsBeforeTheFixedStep) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto journal = std::make_shared<std::vector<std::string>>();
  app.CreateObject("a").AddComponent<Recorder>(journal, "a");
  EXPECT_EQ(*journal, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
  app.Tick();
  EXPECT_EQ(*journal, (std::vector<std::string>{"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate",
                                                "a:Update", "a:LateUpdate"}));
}

// Creates a Recorder from inside Update, then notes that the creating call has returned.
class Spawner : public engine::Component {
 public:
  explicit Spawner(Journal journal) : journal_(std::move(journal)) {}
  void Update() override {
    if (done_) return;
    // Set before the object is created, so later frames add nothing and the journal positions the
    // test reads stay fixed.
    done_ = true;
    app().CreateObject("spawned").AddComponent<Recorder>(journal_, "spawned");
    // Marks the point where control is back in Update. A "spawned:Start" ahead of this line would
    // mean that Start ran inside the creating call.
    journal_->push_back("spawner:returned");
  }

 private:
  Journal journal_;
  bool done_ = false;
};

// Delivers "messages" in the delivery phase: each creates an object.
class FakeDelivery : public engine::AppService {
 public:
  FakeDelivery(App& app, Journal journal) : app_(app), journal_(std::move(journal)) {}
  void OnDeliver() override {
    // Without this return each later frame would add another "delivery:done" line.
    if (pending_ == 0) return;
    // Counts down, so "msg2" is created before "msg1"; the expected list has them in that order.
    for (; pending_ > 0; --pending_) {
      app_.CreateObject("msg").AddComponent<Recorder>(journal_, "msg" + std::to_string(pending_));
    }
    journal_->push_back("delivery:done");
  }

 private:
  App& app_;
  Journal journal_;
  int pending_ = 2;
};

// The object is born in the Update phase, after the frame's starts are over, so its Start falls in
// the second tick.
TEST(Lifecycle, StartRunsAfterTheCreatingCall) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto journal = std::make_shared<std::vector<std::string>>();
  app.CreateObject("spawner").AddComponent<Spawner>(journal);
  app.Tick();
  ASSERT_GE(journal->size(), 3u);
  EXPECT_EQ((*journal)[0], "spawned:Awake");
  EXPECT_EQ((*journal)[1], "spawned:OnEnable");
  EXPECT_EQ((*journal)[2], "spawner:returned");
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "spawned:Start"), 0);
  app.Tick();
  // Index 3 directly follows "spawner:returned", so the new object also got no LateUpdate in the
  // frame that created it, before its Start.
  EXPECT_EQ((*journal)[3], "spawned:Start");
}

// Both objects wake while the batch is being delivered, but neither starts until "delivery:done".
// Both then start before either is updated. The list has no FixedUpdate: objects delivered in a
// frame miss that frame's fixed step and join at Update.
TEST(Lifecycle, StartRunsAfterTheWholeBatchOfReceivedMessages) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto journal = std::make_shared<std::vector<std::string>>();
  app.AddService(std::make_unique<FakeDelivery>(app, journal));
  app.Tick();
  EXPECT_EQ(*journal,
            (std::vector<std::string>{"msg2:Awake", "msg2:OnEnable", "msg1:Awake", "msg1:OnEnable",
                                      "delivery:done", "msg2:Start", "msg1:Start", "msg2:Update",
                                      "msg1:Update", "msg2:LateUpdate", "msg1:LateUpdate"}));
}

class Thrower : public engine::Component {
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

// "bad" is created before "good", and updates follow creation order in the other tests, so
// "good:Update" shows that the loop carried on after the throw. The log line names the hook, the
// object and the exception's text.
TEST(Lifecycle, AThrowingComponentIsLoggedAndTheFrameGoesOn) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  engine::LogCapture log(app.log());
  auto journal = std::make_shared<std::vector<std::string>>();
  app.CreateObject("bad").AddComponent<Thrower>();
  app.CreateObject("good").AddComponent<Recorder>(journal, "good");
  app.Tick();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "exception in Update of \"bad\": boom"));
  EXPECT_NE(std::find(journal->begin(), journal->end(), "good:Update"), journal->end());
}

TEST(Lifecycle, DestroyWithDelayWaitsInSimulatedTime) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  GameObject& object = app.CreateObject("timed");
  // The ref can be asked whether the object still exists; the plain reference must not be used
  // once the object is destroyed.
  auto ref = object.ref();
  app.Destroy(object, 1.0f);
  // One second is 50 ticks of 0.02 s: the object is still there after 49 and gone after the 50th.
  app.Tick(49);
  EXPECT_TRUE(ref.Alive());
  app.Tick(1);
  EXPECT_FALSE(ref.Alive());
}

TEST(Lifecycle, ThousandsOfComponentsEnableAndDisableWithoutLosingAny) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  std::vector<Recorder*> recorders;
  for (int i = 0; i < 1000; ++i) {
    // These Recorders have no journal, so their hooks do nothing and only the counting is tested.
    recorders.push_back(&app.CreateObject("o" + std::to_string(i)).AddComponent<Recorder>());
  }
  // Taking out every second one removes entries from all over the set instead of from one end. 500
  // must remain, and putting them back must give 1000 with none lost or counted twice.
  for (size_t i = 0; i < recorders.size(); i += 2) recorders[i]->SetEnabled(false);
  EXPECT_EQ(app.lifecycle().EnabledCount(), 500u);
  for (size_t i = 0; i < recorders.size(); i += 2) recorders[i]->SetEnabled(true);
  EXPECT_EQ(app.lifecycle().EnabledCount(), 1000u);
}

}  // namespace
