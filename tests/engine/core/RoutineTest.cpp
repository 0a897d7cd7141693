/*
 * Exercises coroutines that belong to a component and are resumed by the App's ticks. Each Waiter
 * routine writes a note with the tick number as it goes; a test starts routines, ticks the App and
 * reads the notes, the handle or the count of routines left. Waiting is in simulated time, so the
 * expected ticks are exact.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::App;
using engine::Routine;

class Waiter : public engine::Component {
 public:
  std::vector<std::string> notes;
  std::vector<int64_t> ticks;
  bool flag = false;

  // Keeps notes and ticks the same length, so ticks[i] is the tick at which notes[i] was written.
  void Mark(const std::string& what) {
    notes.push_back(what);
    ticks.push_back(app().time().tick());
  }

  Routine WaitSeconds(double seconds) {
    Mark("begin");
    co_await engine::Seconds{seconds};
    Mark("after");
  }

  Routine Inner() {
    Mark("inner-begin");
    co_await engine::Seconds{0.1};
    Mark("inner-end");
  }

  Routine Outer() {
    Mark("outer-begin");
    co_await Inner();
    Mark("outer-end");
  }

  Routine WaitFlag() {
    co_await engine::Until{[this] { return flag; }};
    Mark("flag");
  }

  // Predicates too large for std::function's inline storage, so they live on the heap; named
  // before they are awaited, as Routine.h asks.
  Routine WaitNamedUntil(std::string name) {
    engine::Until wait{[this, name] { return flag || name.empty(); }};
    co_await std::move(wait);
    Mark(name);
  }
  Routine WaitNamedWhile(std::string name) {
    // Reverse of the Until above: it waits as long as the condition holds, so setting flag ends
    // both.
    engine::WhileTrue wait{[this, name] { return !flag && !name.empty(); }};
    co_await std::move(wait);
    Mark(name);
  }

  Routine Frames() {
    for (int i = 0; i < 3; ++i) {
      co_await engine::NextFrame{};
      Mark("frame");
    }
  }

  Routine DisableSelfMidway() {
    Mark("before");
    // Stops the component's routines while this one is still running. The body goes on to its next
    // co_await and is not resumed from there, so "never" must not appear.
    SetEnabled(false);
    co_await engine::NextFrame{};
    Mark("never");
  }

  Routine Throws() {
    co_await engine::NextFrame{};
    throw std::runtime_error("routine failed");
  }
};

// Member order counts: the App is built on dir, the scope needs the App and the Waiter is created
// inside it. Destruction runs in reverse, so the App is gone before its folder.
struct Fixture : ::testing::Test {
  testing_support::TempDir dir;
  App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
  Waiter& waiter = app.CreateObject("waiter").AddComponent<Waiter>();
};

using Routines = Fixture;

TEST_F(Routines, SecondsWaitInSimulatedTime) {
  waiter.StartRoutine(waiter.WaitSeconds(1.0));
  // A routine runs up to its first wait inside StartRoutine, before any tick.
  EXPECT_EQ(waiter.notes, std::vector<std::string>{"begin"});
  // 1.0 s is 50 ticks of 0.02 s, so 49 are not enough.
  app.Tick(49);
  EXPECT_EQ(waiter.notes.size(), 1u);
  app.Tick(1);
  EXPECT_EQ(waiter.notes, (std::vector<std::string>{"begin", "after"}));
  EXPECT_EQ(app.routines().Count(), 0u);
}

TEST_F(Routines, AwaitingAnotherRoutineRunsItToItsEnd) {
  waiter.StartRoutine(waiter.Outer());
  app.Tick(5);
  EXPECT_EQ(waiter.notes,
            (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
  // The outer routine goes on in the very tick in which the inner one ends; the hand-over costs no
  // extra frame.
  EXPECT_EQ(waiter.ticks[2], waiter.ticks[3]);
}

TEST_F(Routines, UntilAndNextFrame) {
  waiter.StartRoutine(waiter.WaitFlag());
  waiter.StartRoutine(waiter.Frames());
  app.Tick(3);
  EXPECT_EQ(waiter.notes, (std::vector<std::string>{"frame", "frame", "frame"}));
  waiter.flag = true;
  app.Tick();
  EXPECT_EQ(waiter.notes.back(), "flag");
}

// Disabling ends a routine for good: enabling the component again does not resume it, so a new one
// has to be started. After Destroy only the handle and the count are read, since waiter no longer
// refers to a live component.
TEST_F(Routines, StopWhenTheirComponentIsDisabledOrDestroyed) {
  auto handle = waiter.StartRoutine(waiter.WaitSeconds(0.5));
  EXPECT_TRUE(handle.Running());
  waiter.SetEnabled(false);
  EXPECT_FALSE(handle.Running());
  app.Tick(30);
  EXPECT_EQ(waiter.notes, std::vector<std::string>{"begin"});

  waiter.SetEnabled(true);
  handle = waiter.StartRoutine(waiter.WaitSeconds(0.5));
  app.Destroy(waiter.gameObject());
  app.Tick(30);
  EXPECT_FALSE(handle.Running());
  EXPECT_EQ(app.routines().Count(), 0u);
}

TEST_F(Routines, ARoutineStoppedWhileItWaitsOnAConditionFreesItOnce) {
  for (bool whileTrue : {false, true}) {
    const std::string name = "a name long enough to need the heap";
    auto handle =
        waiter.StartRoutine(whileTrue ? waiter.WaitNamedWhile(name) : waiter.WaitNamedUntil(name));
    app.Tick(2);
    waiter.StopRoutine(handle);
    app.Tick(2);
    // Set only after the stop: a routine that was still waiting would now see its condition met
    // and leave a note. The flag is then cleared so that the next pass really waits.
    waiter.flag = true;
    app.Tick(2);
    waiter.flag = false;
    EXPECT_TRUE(waiter.notes.empty()) << (whileTrue ? "WhileTrue" : "Until");
  }
  // The same wait, not stopped, still ends.
  waiter.StartRoutine(waiter.WaitNamedUntil("done"));
  waiter.flag = true;
  app.Tick();
  EXPECT_EQ(waiter.notes, std::vector<std::string>{"done"});
}

TEST_F(Routines, ARoutineThatDisablesItsOwnComponentStopsSafely) {
  waiter.StartRoutine(waiter.DisableSelfMidway());
  app.Tick(3);
  EXPECT_EQ(waiter.notes, std::vector<std::string>{"before"});
  EXPECT_EQ(app.routines().Count(), 0u);
}

TEST_F(Routines, StopRoutineStopsOnlyThatOne) {
  auto first = waiter.StartRoutine(waiter.WaitSeconds(0.1));
  auto second = waiter.StartRoutine(waiter.WaitSeconds(0.1));
  waiter.StopRoutine(first);
  // 0.1 s is 5 ticks, so 10 leave ample time for both; exactly one "after" shows that the first
  // was stopped and the second was not.
  app.Tick(10);
  EXPECT_FALSE(first.Running());
  EXPECT_EQ(std::count(waiter.notes.begin(), waiter.notes.end(), "after"), 1);
}

TEST_F(Routines, AnExceptionIsLoggedAndEndsTheRoutine) {
  engine::LogCapture log(app.log());
  waiter.StartRoutine(waiter.Throws());
  app.Tick(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "routine failed"));
  // The count shows that the failed routine was removed and is not resumed again.
  EXPECT_EQ(app.routines().Count(), 0u);
}

// Anything with IsDone() can be awaited, and Result() comes back from co_await.
struct FakeReply {
  // Shared with the test, so the copy held by the waiting routine sees the value change. Zero
  // stands for "not done yet", so a reply of 0 would wait on.
  std::shared_ptr<int> value;
  bool IsDone() const { return *value != 0; }
  int Result() const { return *value; }
};

class ReplyWaiter : public engine::Component {
 public:
  int got = 0;
  Routine Wait(FakeReply reply) { got = co_await reply; }
};

TEST_F(Routines, AwaitAnythingWithIsDone) {
  auto& replyWaiter = waiter.gameObject().AddComponent<ReplyWaiter>();
  auto value = std::make_shared<int>(0);
  replyWaiter.StartRoutine(replyWaiter.Wait(FakeReply{value}));
  // IsDone() is false throughout these ticks, so got keeps its initial 0.
  app.Tick(3);
  EXPECT_EQ(replyWaiter.got, 0);
  *value = 42;
  app.Tick();
  EXPECT_EQ(replyWaiter.got, 42);
}

}  // namespace
