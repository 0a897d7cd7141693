// Watching the others: the spectator's targets from the round's characters, the finish line's
// removals, the start of spectating once the local player is through, the switch controls; and
// a master that is paused or loses the focus handing its role over.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiComponents.h"
#include "game/hud/HudComponents.h"
#include "game/hud/SpectateManager.h"
#include "game/match/FinishManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerComponents.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"

namespace {

using game::GameManager;
using game::SpectateManager;
using match_testing::CharacterOf;
using match_testing::MatchRoom;
using match_testing::StandStill;
using State = GameManager::RoundState;
using nlohmann::json;

// The limit passed to each wait for a round state, 3000 ticks. The waits sit inside ASSERT_TRUE,
// so a round that never gets there ends the test instead of hanging it.
constexpr int kRoundTicks = 60 * 50;

// The test course with the orbit rig every map scene carries.
void WithRig(json& scene) {
  StandStill(scene);
  // The finish test reads whom a peer watches from PlayerCamera::target, so the rig has to be in
  // the scene document before the room loads the course.
  scene["objects"].push_back(
      json{{"name", "CameraRig"}, {"components", json::array({json{{"type", "PlayerCamera"}}})}});
}

SpectateManager* Spectator(engine::App& app) {
  return app.FindObjectOfType<SpectateManager>();
}

// The anchor is the first child of the character's transform, the object that targetCameras refers
// to. A name without a character on this peer gives null, but a character without children breaks
// the precondition of GetChild(0).
engine::GameObject* AnchorOf(engine::App& app, const std::string& name) {
  engine::GameObject* character = CharacterOf(app, name);
  return character ? &character->transform().GetChild(0).gameObject() : nullptr;
}

// Compares objects, not names or positions in the list. An anchor belongs to one app, so it must
// come from the same peer as the spectator.
bool Targets(SpectateManager& spectator, engine::GameObject* anchor) {
  return std::any_of(spectator.targetCameras.begin(), spectator.targetCameras.end(),
                     [&](const engine::ObjectRef& ref) { return ref.Get() == anchor; });
}

// Hands the character's collider straight to the finish line's handler on that one peer, so nobody
// has to run there. The other peers hear of it only through the room, which is why the caller
// ticks afterwards.
void Cross(MatchRoom& room, size_t peer, const std::string& name) {
  room.As(peer, [&] {
    auto& app = room.h.app(peer);
    auto* collider = CharacterOf(app, name)->GetComponent<engine::Collider>();
    app.Find("Finish")->GetComponent<game::FinishManager>()->OnTriggerEnter(*collider);
  });
}

TEST(Spectate, TheCountdownMakesEveryCharacterATargetOnEveryPeer) {
  MatchRoom room(match_testing::Options(3, 20, WithRig));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    SpectateManager* spectator = Spectator(room.h.app(i));
    ASSERT_NE(spectator, nullptr);
    // The room has 20 names: three peers' players and seventeen bots. A peer's own character
    // counts as a target too, otherwise this would be 19.
    EXPECT_EQ(spectator->targetCameras.size(), 20u) << "peer " << i;
    EXPECT_EQ(spectator->playerCameras.size(), 20u) << "peer " << i;
    EXPECT_FALSE(spectator->spectating()) << "every peer runs: nobody watches yet";
  }
}

TEST(Spectate, AFinishedPlayerLeavesEveryonesTargetsAndWatchesTheOthers) {
  MatchRoom room(match_testing::Options(3, 20, WithRig));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // Peer 2 happens to watch the last target; the one before it goes: the same character stays.
  SpectateManager* watcher = Spectator(room.h.app(2));
  // Index 19 is the last of 20. When an earlier entry goes, the list ends at 18, so an index left
  // alone would point past its end. The test therefore keeps the watched object and later compares
  // it with whatever currentIndex selects.
  room.As(2, [&] { watcher->SetTargetCamera(19); });
  engine::GameObject* watched = watcher->targetCameras[19].Get();
  engine::GameObject* finisher = AnchorOf(room.h.app(2), room.Nickname(1));
  ASSERT_NE(finisher, nullptr);
  Cross(room, 1, room.Nickname(1));
  // The crossing happened on peer 1 alone; these ticks let the removal reach the other two peers
  // before their lists are counted.
  room.h.Tick(5);
  for (size_t i = 0; i < 3; ++i) {
    SpectateManager* spectator = Spectator(room.h.app(i));
    EXPECT_EQ(spectator->targetCameras.size(), 19u) << "peer " << i;
    EXPECT_FALSE(Targets(*spectator, AnchorOf(room.h.app(i), room.Nickname(1)))) << "peer " << i;
  }
  EXPECT_EQ(watcher->targetCameras[watcher->currentIndex].Get(), watched);
  // After the banner, peer 1 watches someone still running.
  room.h.Tick(2 * 50);
  SpectateManager* own = Spectator(room.h.app(1));
  EXPECT_TRUE(own->spectating());
  auto* camera = room.h.app(1).FindObjectOfType<game::PlayerCamera>();
  ASSERT_NE(camera->target.Get(), nullptr);
  // Peer 1's own character has already left this list, so a camera target found in it cannot be
  // the finished player itself.
  EXPECT_TRUE(Targets(*own, camera->target.Get()));
  // The round's end takes the panel away.
  room.As(0, [&] { room.Round(0)->RoundEnd(); });
  // RoundEnd is called on peer 0 only. Waiting until all peers are in RoundOver makes sure peer 1
  // has heard of it before its panel is checked.
  ASSERT_TRUE(room.RunUntilAll(State::RoundOver, kRoundTicks));
  EXPECT_FALSE(own->spectating());
}

// --- the master role while the app is paused or not in front ---

enum class Away { Paused, FocusLost };

// One row: what happens to peer 0's app, the round state in which it happens, and whether another
// peer must be master afterwards. The name becomes the suffix of the test's name.
struct AwayCase {
  const char* name;
  Away away;
  State at;
  bool handsOver;
};

class MasterAway : public ::testing::TestWithParam<AwayCase> {};

TEST_P(MasterAway, AMasterOfARunningRoundHandsItsRoleOver) {
  const AwayCase& c = GetParam();
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(c.at, kRoundTicks));
  // Peer 0 has to hold the role first, or the check for a hand-over would pass without the event
  // having done anything.
  ASSERT_TRUE(room.h.client(0).IsMasterClient());
  room.As(0, [&] {
    auto& app = room.h.app(0);
    if (c.away == Away::Paused) {
      // The two events carry opposite flags for the same situation: paused sends true when the app
      // goes away, focusChanged sends false.
      app.paused.Invoke(true);
    } else {
      app.focusChanged.Invoke(false);
    }
  });
  room.h.Tick(25);
  EXPECT_EQ(!room.h.client(0).IsMasterClient(), c.handsOver);
  // Counting over all three clients rules out a room with no master or with two, also in the case
  // where the role must stay with peer 0.
  int masters = 0;
  for (size_t i = 0; i < 3; ++i) masters += room.h.client(i).IsMasterClient() ? 1 : 0;
  EXPECT_EQ(masters, 1);
}

// The intro case is the counterpart to the first: the same pause, but the round is not running
// yet, so the role stays where it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, MasterAway,
    ::testing::Values(AwayCase{"PausedWhileRunning", Away::Paused, State::Running, true},
                      AwayCase{"FocusLostWhileRunning", Away::FocusLost, State::Running, true},
                      AwayCase{"PausedInTheIntro", Away::Paused, State::IntroFlight, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the switch controls on one peer, without a room ---

class SpectateControls : public ::testing::Test {
 protected:
  SpectateControls() {
    engine::AppOptions options;
    options.clock = std::make_shared<engine::ManualClock>();
    options.logToConsole = false;
    auto registry = std::make_shared<engine::ComponentRegistry>();
    engine::RegisterUiComponents(*registry);
    game::RegisterPlayerComponents(*registry);
    game::RegisterHudComponents(*registry);
    options.registry = registry;
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    engine::Input::Of(*app_);
    camera_ = &app_->CreateObject("CameraRig").AddComponent<game::PlayerCamera>();
    camera_->canMove = false;
    auto& hud = app_->CreateObject("Hud");
    spectator_ = &hud.AddComponent<SpectateManager>();
    auto& panel = app_->CreateObject("Panel");
    panel.transform().SetParent(&hud.transform(), false);
    spectator_->spectatePanel.Set(&panel);
    // Both buttons are children of the panel, and the name decides which of the spectator's two
    // references receives the button.
    for (const char* name : {"Next", "Prev"}) {
      auto& button = app_->CreateObject(name);
      button.transform().SetParent(&panel.transform(), false);
      button.AddComponent<engine::Button>();
      (std::string(name) == "Next" ? spectator_->nextBtn : spectator_->prevBtn).Set(&button);
    }
    // One frame runs before the test body, so the components are already live when the first
    // character is added.
    app_->Tick(1);
  }

  // A character tagged "Player" with its camera anchor, as a target of the spectator.
  engine::GameObject& Character(int id) {
    engine::AppScope scope(*app_);
    auto& character = app_->CreateObject("Character" + std::to_string(id));
    character.SetTag("Player");
    // Body is the character's first child, so Anchor finds the very object registered here. A
    // repeated id still creates a new character in the scene; it is the spectator that refuses it
    // as a second target.
    auto& anchor = app_->CreateObject("Body");
    anchor.transform().SetParent(&character.transform(), false);
    spectator_->AddPlayerCamera(id, anchor);
    return character;
  }

  engine::GameObject* Watched() const { return camera_->target.Get(); }
  engine::GameObject* Anchor(engine::GameObject& character) const {
    return &character.transform().GetChild(0).gameObject();
  }
  // Looks at the button object's own flag, not at the panel above it, so it tells which button the
  // spectator switched off.
  bool Shown(const engine::ComponentRef<engine::Button>& button) const {
    return button.Get()->gameObject().activeSelf();
  }
  void Tick(int frames = 1) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }
  // A tap takes effect when frames run, so the tests follow each one with Tick(2) before they look
  // at the target.
  void Key(engine::Key key) { engine::Input::Of(*app_).Scripted().TapKey(key); }

  std::unique_ptr<engine::App> app_;
  game::PlayerCamera* camera_ = nullptr;
  SpectateManager* spectator_ = nullptr;
};

TEST_F(SpectateControls, AWatcherOfTwoStartsOnTheFirstAndKeysMoveWithoutWrapping) {
  engine::GameObject& a = Character(1);
  engine::GameObject& b = Character(2);
  Character(2);  // known already: not a second target
  ASSERT_EQ(spectator_->targetCameras.size(), 2u);
  // Starting again and again must give the same first target, which would expose a random or
  // advancing choice.
  for (int i = 0; i < 5; ++i) {
    spectator_->StartSpectating();
    EXPECT_EQ(Watched(), Anchor(a));
  }
  Tick();
  EXPECT_FALSE(Shown(spectator_->prevBtn)) << "the first target has no previous";
  EXPECT_TRUE(Shown(spectator_->nextBtn));
  // Q on the first target must stay there. Wrapping round would show the second character instead,
  // as E on the last one would show the first.
  Key(engine::Key::Q);
  Tick(2);
  EXPECT_EQ(Watched(), Anchor(a));
  Key(engine::Key::E);
  Tick(2);
  EXPECT_EQ(Watched(), Anchor(b));
  EXPECT_TRUE(Shown(spectator_->prevBtn));
  EXPECT_FALSE(Shown(spectator_->nextBtn)) << "the last target has no next";
  Key(engine::Key::E);
  Tick(2);
  EXPECT_EQ(Watched(), Anchor(b));
}

// Ids 1, 2, 3 sit at indices 0, 1, 2 and index 2 is watched. Without id 1 the same character is at
// index 1; without id 3 just id 2 is left, at index 0.
TEST_F(SpectateControls, RemovalsKeepTheWatchedCharacterOrPickAnother) {
  engine::GameObject& a = Character(1);
  engine::GameObject& b = Character(2);
  engine::GameObject& c = Character(3);
  spectator_->StartSpectating();
  spectator_->SetTargetCamera(2);
  spectator_->RemovePlayerCamera(1);
  EXPECT_EQ(spectator_->currentIndex, 1);
  EXPECT_EQ(Watched(), Anchor(c)) << "the one before went: the same character stays watched";
  spectator_->RemovePlayerCamera(3);
  EXPECT_EQ(spectator_->currentIndex, 0);
  EXPECT_EQ(Watched(), Anchor(b)) << "the watched one went: the only one left is watched";
  // An id that was never added must leave the list as it is.
  spectator_->RemovePlayerCamera(99);
  EXPECT_EQ(spectator_->targetCameras.size(), 1u);
  (void)a;
}

TEST_F(SpectateControls, AHiddenOrDestroyedTargetIsReplacedByOneStillRunning) {
  Character(1);
  engine::GameObject& b = Character(2);
  engine::GameObject& c = Character(3);
  spectator_->StartSpectating();
  spectator_->SetTargetCamera(2);
  c.SetActive(false);
  Tick();
  EXPECT_NE(Watched(), Anchor(c));
  {
    engine::AppScope scope(*app_);
    app_->Destroy(b);
  }
  Tick(2);
  // Three targets less the destroyed one. The hidden character keeps its entry, so being in the
  // list does not mean that a target may be watched.
  EXPECT_EQ(spectator_->targetCameras.size(), 2u);
  EXPECT_LT(spectator_->currentIndex, 2);
  EXPECT_NE(Watched(), nullptr);
}

// Nothing is registered through AddPlayerCamera here, so the list is empty and the character can
// be found only by its tag. Its first child serves as the anchor.
TEST_F(SpectateControls, WithoutTargetsItWatchesACharacterTaggedPlayer) {
  engine::GameObject* loose = nullptr;
  {
    engine::AppScope scope(*app_);
    loose = &app_->CreateObject("Loose");
    loose->SetTag("Player");
    app_->CreateObject("Body").transform().SetParent(&loose->transform(), false);
  }
  spectator_->StartSpectating();
  EXPECT_EQ(Watched(), Anchor(*loose));
  // Index 7 is out of range for an empty list; the call must neither fail nor take the camera off
  // the character it has.
  spectator_->SetTargetCamera(7);
  EXPECT_EQ(Watched(), Anchor(*loose));
}

}  // namespace
