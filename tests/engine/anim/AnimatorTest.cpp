/*
 * Checks the animator's state machine: which transitions fire, how they blend, and what the clip
 * curves write to the object. Each fixture test starts in Idle on its own app, sets parameters or
 * calls Play, advances time with Tick or RunSeconds, then reads the state name and the animated
 * values. Parameter changes show after a tick, while Play and Rebind are checked with no tick in
 * between. The expected blend positions rely on a tick of 0.02 s. A separate table feeds invalid
 * controllers to the parser and expects an exception.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "tests/support/PeerHarness.h"

namespace {

// Jump can be entered from any state, while every other transition has one source state. Only Idle
// to Run has a duration and fades; the others switch within the tick that takes them. Exit time is
// a fraction of the clip, so 1 on the 0.5 s JumpClip means half a second.
nlohmann::json CharacterController() {
  return nlohmann::json::parse(R"({
    "name": "Character",
    "parameters": [
      {"name": "Speed", "type": "Float"},
      {"name": "Jump", "type": "Trigger"},
      {"name": "Dive", "type": "Bool"},
      {"name": "Emote", "type": "Int", "default": 0}
    ],
    "defaultState": "Idle",
    "states": [
      {"name": "Idle", "clip": "IdleClip"},
      {"name": "Run", "clip": "RunClip"},
      {"name": "Jump", "clip": "JumpClip"},
      {"name": "Dive", "clip": "JumpClip"},
      {"name": "Wave", "clip": "JumpClip"}
    ],
    "transitions": [
      {"from": "Any", "to": "Jump", "conditions": [{"parameter": "Jump", "mode": "If"}]},
      {"from": "Idle", "to": "Run", "duration": 0.2,
       "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 0.1}]},
      {"from": "Run", "to": "Idle", "conditions": [{"parameter": "Speed", "mode": "Less", "threshold": 0.1}]},
      {"from": "Jump", "to": "Idle", "hasExitTime": true, "exitTime": 1},
      {"from": "Idle", "to": "Dive", "conditions": [{"parameter": "Dive", "mode": "If"}]},
      {"from": "Dive", "to": "Idle", "conditions": [{"parameter": "Dive", "mode": "IfNot"}]},
      {"from": "Idle", "to": "Wave", "conditions": [{"parameter": "Emote", "mode": "Equals", "threshold": 2}]}
    ]})");
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& library = engine::AnimationLibrary::Of(app);
    // The flat x curves tell the states apart: 0 in Idle, 10 in Run, and a value in between is a
    // blend.
    library.AddClipDocument(nlohmann::json::parse(
        R"({"name": "IdleClip", "loop": true, "length": 1, "curves": [{"property": "position.x", "keys": [[0, 0], [1, 0]]}]})"));
    library.AddClipDocument(nlohmann::json::parse(
        R"({"name": "RunClip", "loop": true, "length": 1, "curves": [{"property": "position.x", "keys": [[0, 10], [1, 10]]}]})"));
    library.AddClipDocument(nlohmann::json::parse(
        R"({"name": "JumpClip", "length": 0.5, "curves": [{"property": "position.y", "keys": [[0, 0], [0.25, 2], [0.5, 0]]}]})"));
    library.AddControllerDocument(CharacterController());
    animator = &character.AddComponent<engine::Animator>();
    // The controller is found by name, so its document has to be in the library first. A fatal
    // failure here makes GoogleTest skip the test body, which is why the tests use the pointer
    // unchecked.
    ASSERT_TRUE(animator->SetController("Character"));
  }

  // Declaration order matters: the app's options need the folder, and the scope and the character
  // need the app. Destruction runs in reverse.
  testing_support::TempDir dir;
  engine::App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
  engine::GameObject& character = app.CreateObject("Character");
  engine::Animator* animator = nullptr;
};

TEST_F(AnimatorTest, AFloatConditionCrossFadesIntoRunning) {
  EXPECT_TRUE(animator->IsName("Idle"));
  animator->SetFloat("Speed", 0.5f);
  // This tick only starts the fade; its time counts from the next one.
  app.Tick();
  EXPECT_TRUE(animator->IsInTransition());
  EXPECT_EQ(animator->nextState()->name, "Run");
  app.Tick(5);  // 0.1 s into a 0.2 s fade from x = 0 to x = 10
  // Halfway through, the blend is 0.5 * 0 + 0.5 * 10 = 5.
  EXPECT_NEAR(character.transform().localPosition().x, 5.0f, 1e-3);
  app.Tick(5);
  EXPECT_FALSE(animator->IsInTransition());
  EXPECT_TRUE(animator->IsName("Run"));
  EXPECT_NEAR(character.transform().localPosition().x, 10.0f, 1e-4);
  animator->SetFloat("Speed", 0.0f);
  app.Tick();
  EXPECT_TRUE(animator->IsName("Idle"));
}

TEST_F(AnimatorTest, ATriggerFiresOnceAndIsUsedUp) {
  // The listener joins after SetUp has entered Idle, so that entry is not in the list. A trigger
  // that stayed set could show up here as a second Jump.
  std::vector<std::string> entered;
  animator->onStateEnter.AddListener([&](const std::string& s) { entered.push_back(s); });
  animator->SetTrigger("Jump");
  app.Tick();
  EXPECT_TRUE(animator->IsName("Jump"));
  app.Tick();
  EXPECT_TRUE(animator->IsName("Jump"));  // the trigger did not fire the any-state jump again
  app.RunSeconds(0.5);                    // the jump clip ends: back to idle by exit time
  EXPECT_TRUE(animator->IsName("Idle"));
  EXPECT_EQ(entered, (std::vector<std::string>{"Jump", "Idle"}));
  EXPECT_NEAR(character.transform().localPosition().y, 0.0f, 1e-4);
}

// At speed 0 transitions are not taken either, and the trigger stays set through all ten ticks
// until one can use it.
TEST_F(AnimatorTest, ATriggerWaitsUntilATransitionCanUseIt) {
  animator->speed = 0.0f;  // frozen: nothing moves on
  animator->SetTrigger("Jump");
  app.Tick(10);
  EXPECT_TRUE(animator->IsName("Idle"));
  animator->speed = 1.0f;
  app.Tick();
  EXPECT_TRUE(animator->IsName("Jump"));
}

TEST_F(AnimatorTest, AResetTriggerNeverFires) {
  // Dive is a state the any-state jump can also leave, so a trigger that survived its reset would
  // be noticed.
  animator->SetBool("Dive", true);
  app.Tick();
  ASSERT_TRUE(animator->IsName("Dive"));
  // Resetting a trigger that is not set must do no harm to the later calls.
  animator->ResetTrigger("Jump");
  animator->SetTrigger("Jump");
  animator->ResetTrigger("Jump");
  app.Tick(3);
  EXPECT_TRUE(animator->IsName("Dive"));  // reset before any frame saw it
  animator->SetBool("Dive", false);
  app.Tick();
  EXPECT_TRUE(animator->IsName("Idle"));
}

TEST_F(AnimatorTest, IntConditionsAndParameterReadBack) {
  animator->SetInteger("Emote", 1);
  // Equals needs exactly 2, so 1 leaves the state alone.
  app.Tick();
  EXPECT_TRUE(animator->IsName("Idle"));
  animator->SetInteger("Emote", 2);
  app.Tick();
  EXPECT_TRUE(animator->IsName("Wave"));
  EXPECT_EQ(animator->GetInteger("Emote"), 2);
  EXPECT_FALSE(animator->GetBool("Dive"));
}

TEST_F(AnimatorTest, SpeedZeroFreezesAndRebindStartsOver) {
  animator->SetTrigger("Jump");
  app.Tick(5);  // 0.08 s into the jump
  float y = character.transform().localPosition().y;
  EXPECT_GT(y, 0.0f);
  animator->speed = 0.0f;
  app.Tick(20);
  // Exact equality is intended: a frozen animator must not shift the pose at all.
  EXPECT_EQ(character.transform().localPosition().y, y);
  EXPECT_TRUE(animator->IsName("Jump"));
  animator->speed = 1.0f;
  // Set so that Rebind has a changed parameter to put back to its default of 0, besides the state
  // and its time.
  animator->SetFloat("Speed", 3.0f);
  animator->Rebind();
  EXPECT_TRUE(animator->IsName("Idle"));
  EXPECT_EQ(animator->GetFloat("Speed"), 0.0f);
  EXPECT_FLOAT_EQ(animator->currentState().normalizedTime, 0.0f);
}

TEST_F(AnimatorTest, UnknownParametersAreWarnedAboutAndIgnored) {
  engine::LogCapture log(app.log());
  animator->SetFloat("Jump", 1.0f);  // a trigger, not a float
  animator->SetBool("Fly", true);
  app.Tick();
  // Had the mistyped SetFloat set the trigger, the any-state transition would have left Idle.
  EXPECT_TRUE(animator->IsName("Idle"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"Fly\""));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"Jump\""));
}

TEST_F(AnimatorTest, ControllersSwapAtRunTimeFromTheContentFolder) {
  auto& group = character.AddComponent<engine::CanvasGroup>();
  ASSERT_TRUE(animator->SetController("Banner"));
  EXPECT_TRUE(animator->IsName("Hidden"));
  // The new controller's parameters replace the old set rather than adding to it.
  EXPECT_FALSE(animator->HasParameter("Speed"));
  animator->SetTrigger("Show");
  app.RunSeconds(0.25);
  EXPECT_TRUE(animator->IsName("Show"));
  EXPECT_NEAR(group.alpha, 0.48f, 0.05f);
  app.RunSeconds(0.5);
  EXPECT_FLOAT_EQ(group.alpha, 1.0f);
  animator->SetTrigger("Hide");
  app.RunSeconds(0.6);
  EXPECT_TRUE(animator->IsName("Hidden"));
  EXPECT_FLOAT_EQ(group.alpha, 0.0f);
  engine::LogCapture log(app.log());
  EXPECT_FALSE(animator->SetController("NoSuchController"));
  EXPECT_TRUE(animator->IsName("Hidden"));  // the old controller stays
}

TEST_F(AnimatorTest, PlayJumpsToAState) {
  EXPECT_TRUE(animator->Play("Jump", 0.5f));
  // The start offset is a fraction of the clip: 0.5 of 0.5 s is 0.25 s, the key where y is 2. The
  // pose is written by Play itself, without a tick.
  EXPECT_NEAR(character.transform().localPosition().y, 2.0f, 1e-4);
  EXPECT_FALSE(animator->Play("Fly"));
}

class BadControllers : public ::testing::TestWithParam<std::string> {};

// JSON syntax errors throw nlohmann's own exception, which is not a std::runtime_error, so a typo
// in a table entry fails the test instead of passing as a rejection.
TEST_P(BadControllers, AreRejected) {
  EXPECT_THROW(engine::AnimatorController::FromJson(nlohmann::json::parse(GetParam())),
               std::runtime_error);
}

// In order: no states, a duplicate state, an unknown default state, an unknown target, an
// undeclared parameter, an unknown parameter type and an unknown condition mode. The last entry
// declares P so that its condition does not fail for naming an undeclared parameter.
INSTANTIATE_TEST_SUITE_P(
    Table, BadControllers,
    ::testing::Values(
        R"({"states": []})", R"({"states": [{"name": "A"}, {"name": "A"}]})",
        R"({"states": [{"name": "A"}], "defaultState": "B"})",
        R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]})",
        R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
                          "conditions": [{"parameter": "Nope"}]}]})",
        R"({"parameters": [{"name": "P", "type": "Vector"}], "states": [{"name": "A"}]})",
        R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
                          "conditions": [{"parameter": "P", "mode": "Sometimes"}]}],
                          "parameters": [{"name": "P"}]})"));

}  // namespace
