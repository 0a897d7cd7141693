#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/RewardClaim.h"

namespace engine {
class AudioSource;
class Button;
class GameObject;
class Text;
}  // namespace engine

namespace game {

class RunTimeManager;

// The results that close a match for the local player: the player's own dressed character walks
// to its place, a notice tells whether the podium finish earned a crown, the end of the match is
// reported, and a podium finisher's play reward is claimed and its gold counted up. The claim
// lives on an object of its own (RewardClaim), so leaving at once loses nothing; only an answer
// the backend accepted shows gold. The leave control leaves the room, keeping the player's
// place, and opens "Loading"; off the desktop it waits until the reward is settled.
class ResultManager : public engine::Component {
 public:
  static constexpr const char* kLoadingScene = "Loading";
  static constexpr const char* kLoadingAdsText = "Loading Ads";
  static constexpr const char* kNoRewardText = "No Reward!";
  // A match reports its end (gameend) when its final list held this many names.
  static constexpr size_t kReportedFinalNames = 5;

  void Start() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("crownRewardUi", crownRewardUi)("noRewardText", noRewardText)("goldReward", goldReward)(
        "goldText", goldText)("player", player)("targetPlayerPos", targetPlayerPos)(
        "noCrownUi", noCrownUi)("leaveButton", leaveButton)("countUpSound", countUpSound)(
        "walkSeconds", walkSeconds)("countUpSeconds", countUpSeconds)("shakeOffset", shakeOffset)(
        "soundFadeSeconds", soundFadeSeconds)("claimFirstDelaySeconds", claimFirstDelaySeconds)(
        "claimMaxDelaySeconds", claimMaxDelaySeconds)("previewPosition", previewPosition)(
        "previewGoldsBefore", previewGoldsBefore)("previewGoldsAfter", previewGoldsAfter)(
        "previewSkin", previewSkin)("previewName", previewName);
  }

  // Bound to the leave control: on a desktop at any time, elsewhere once the reward is settled.
  void ExitMatch();
  // Claims the play reward again; the backend pays the match once whatever it is sent.
  void AddThropy();
  // Counts the gold won up on screen, from 0 to gAfter - gBefore.
  void AnimateGoldReward(int64_t gBefore, int64_t gAfter);

  // The local player's 1-based place in the qualified list, 0 off the podium.
  int position() const { return position_; }
  bool exiting() const { return exiting_; }
  // The gold the count-up ends on, once an accepted answer gave one.
  std::optional<int64_t> goldShown() const { return goldShown_; }

  engine::ObjectRef crownRewardUi;
  engine::ComponentRef<engine::Text> noRewardText;
  engine::ObjectRef goldReward;
  // The count-up text; the first text under goldReward when unset.
  engine::ComponentRef<engine::Text> goldText;
  engine::ObjectRef player;  // the local player's display character
  engine::Vec3 targetPlayerPos{0.0f};
  engine::Vec3 currentPlayerPos{0.0f};
  bool rewardCollected = false;  // the player may leave
  engine::ObjectRef noCrownUi;
  engine::ComponentRef<engine::Button> leaveButton;
  engine::ComponentRef<engine::AudioSource> countUpSound;
  double walkSeconds = 0.5;
  double countUpSeconds = 1.0;
  float shakeOffset = 0.25f;  // each frame of the count-up moves the text up to this far
  double soundFadeSeconds = 0.5;
  double claimFirstDelaySeconds = 1.0;
  double claimMaxDelaySeconds = 30.0;
  // The scene opened by itself, outside a match (a designer's look at it): a finisher in this
  // place (0: off the podium) whose reward moved the gold from one amount to the other.
  int previewPosition = 1;
  int64_t previewGoldsBefore = 120;
  int64_t previewGoldsAfter = 220;
  std::string previewSkin;
  std::string previewName = "Player";

 private:
  bool InMatch() const;
  int LocalPosition() const;
  void Dress();
  void ShowCrownNotice();
  void ReportEnd();
  void SendClaim();
  void OnClaimAnswered(const RewardClaim& claim);
  void ShowNoReward(const std::string& message);
  void BindLeave();
  engine::Text* GoldText() const;
  engine::Routine WalkIn();
  engine::Routine CountUp(int64_t end);
  engine::Routine Exit();

  struct Listening {
    engine::Ref<RewardClaim> claim;
    int retrying = 0;
    int answered = 0;
  };
  std::vector<Listening> claims_;
  int position_ = 0;
  bool exiting_ = false;
  bool claimed_ = false;  // an accepted answer was shown
  std::optional<int64_t> goldShown_;
  engine::RoutineHandle countUp_;
  int leaveListener_ = 0;
};

}  // namespace game
