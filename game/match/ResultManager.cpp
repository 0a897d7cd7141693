/*
 * Runs the closing results screen from one pass through Start, which fixes the finishing place and
 * then claims the reward, plays the preview amounts or shows the no-reward text. A claim's answer
 * returns through listeners to OnClaimAnswered, which ends in AnimateGoldReward or ShowNoReward.
 * These paths share rewardCollected, which gates leaving on handhelds, and claimed_, which keeps a
 * later refusal from replacing gold already shown. The walk, the count-up and the exit run as
 * routines across frames.
 */
#include "game/match/ResultManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/match/FormReport.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {

// An unset or vanished object is skipped, so the panels passed here are optional in the scene.
void Show(const engine::ObjectRef& object, bool show) {
  if (engine::GameObject* target = object.Get()) target->SetActive(show);
}

// A whole decimal number, with an optional minus sign and nothing else.
std::optional<int64_t> ParseDecimal(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it can't use, so the end check rejects "12a" while
  // "120" gives 120. A number too large for int64_t sets the error and also gives no value.
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

// True also guarantees that the manager exists, which ReportEnd relies on when it dereferences it
// unchecked.
bool ResultManager::InMatch() const {
  RunTimeManager* match = RunTimeManager::Instance();
  return match && !match->currentNames().empty();
}

int ResultManager::LocalPosition() const {
  RunTimeManager* match = RunTimeManager::Instance();
  if (!match) return 0;
  const auto& qualified = match->qualifiedNames();
  auto it = std::find(qualified.begin(), qualified.end(), match->LocalNickname());
  // An empty nickname counts as off the podium even if the list holds an empty entry. With
  // qualified names A, B, C and the local player B, the index is 1 and the place returned is 2.
  if (match->LocalNickname().empty() || it == qualified.end()) return 0;
  return static_cast<int>(it - qualified.begin()) + 1;
}

void ResultManager::Start() {
  RunTimeManager* match = RunTimeManager::Instance();
  bool inMatch = InMatch();
  if (engine::GameObject* character = player.Get()) {
    // WalkIn interpolates from this saved position, so it has to be taken before the routine
    // starts moving the character.
    currentPlayerPos = character->transform().position();
    StartRoutine(WalkIn());
  }
  Dress();
  // Advertising is not shown on this build, so the overlay closes at once.
  if (auto* text = noRewardText.Get()) text->SetText(kLoadingAdsText);
  if (match) match->ShowLoadingScreen(true);
  if (match) match->ShowLoadingScreen(false);

  // Set before ShowCrownNotice, which reads it, and not recomputed afterwards: AddThropy and
  // SendClaim use this same value. A negative preview place becomes 0, off the podium.
  position_ = inMatch ? LocalPosition() : std::max(0, previewPosition);
  ShowCrownNotice();
  if (auto* text = noRewardText.Get()) {
    text->gameObject().SetActive(false);
    text->SetText(kNoRewardText);
  }
  if (inMatch) ReportEnd();
  Show(goldReward, false);
  if (position_ > 0 && inMatch) {
    SendClaim();
  } else if (position_ > 0) {
    AnimateGoldReward(previewGoldsBefore, previewGoldsAfter);
    // A preview has no answer to wait for, so leaving is open at once, even while the count-up
    // still runs.
    rewardCollected = true;
  } else {
    ShowNoReward(kNoRewardText);
  }
  engine::Input::Of(app()).SetCursorLocked(false);
  BindLeave();
}

void ResultManager::OnDestroy() {
  // The claims go on without this screen; only its listeners leave.
  for (const Listening& listening : claims_) {
    // A claim may already be gone by now, so each reference is resolved before its listeners are
    // removed.
    if (RewardClaim* claim = listening.claim.Get()) {
      claim->retrying.RemoveListener(listening.retrying);
      claim->answered.RemoveListener(listening.answered);
    }
  }
  if (engine::Button* button = leaveButton.Get(); button && leaveListener_) {
    button->onClick.RemoveListener(leaveListener_);
  }
}

void ResultManager::Dress() {
  engine::GameObject* character = player.Get();
  if (!character) return;
  RunTimeManager* match = RunTimeManager::Instance();
  std::string skin = previewSkin;
  std::string accessory;
  // The manager's chosen items win over the preview look. The accessory has no preview value and
  // stays empty without one.
  if (match && match->skinData) skin = match->skinData->property.itemName;
  if (match && match->accessoryData) accessory = match->accessoryData->property.itemName;
  if (auto* look = character->GetComponent<PlayerSkin>()) {
    look->SetItems(skin, accessory, "");
    look->ApplySkin();
  }
  if (auto* name = character->GetComponent<PlayerName>()) {
    bool named = match && !match->LocalNickname().empty();
    name->SetPlayerName(named ? match->LocalNickname() : previewName);
  }
}

void ResultManager::ShowCrownNotice() {
  if (position_ == 0) {
    Show(crownRewardUi, false);
    Show(noCrownUi, false);
    return;
  }
  RunTimeManager* match = RunTimeManager::Instance();
  // Without a manager, as in a preview, a podium place shows the crown. Exactly one of the two
  // notices is switched on from here.
  bool crown = !match || match->CanRewardCrown();
  Show(crownRewardUi, crown);
  Show(noCrownUi, !crown);
}

void ResultManager::ReportEnd() {
  RunTimeManager* match = RunTimeManager::Instance();
  // Both conditions must hold: five current names with three qualified report an end, while four
  // current names, or five with nobody qualified, report a cancelled game.
  bool ended =
      match->currentNames().size() == kReportedFinalNames && !match->qualifiedNames().empty();
  FormReport::Send(app(), ended ? FormReport::kGameEndPath : FormReport::kGameCanceledPath,
                   {{"position", std::to_string(LocalPosition())}});
}

void ResultManager::SendClaim() {
  RunTimeManager* match = RunTimeManager::Instance();
  bool custom = match && match->customMaps;
  engine::Ref<RewardClaim> ref =
      RewardClaim::Create(app(), position_, custom, {claimFirstDelaySeconds, claimMaxDelaySeconds});
  RewardClaim* claim = ref.Get();
  if (!claim) return;
  // The callbacks hold a reference instead of this, because a claim can outlive the screen and
  // fire after it is destroyed.
  engine::Ref<ResultManager> self = RefTo<ResultManager>();
  Listening listening;
  listening.claim = ref;
  // A failed attempt is sent again on its own; the player need not wait for it.
  listening.retrying = claim->retrying.AddListener([self] {
    if (ResultManager* manager = self.Get()) manager->rewardCollected = true;
  });
  listening.answered = claim->answered.AddListener([self](const RewardClaim& answered) {
    if (ResultManager* manager = self.Get()) manager->OnClaimAnswered(answered);
  });
  claims_.push_back(listening);
  // Begun only after both listeners are attached and recorded, so even an event raised during this
  // call would be heard.
  claim->Begin();
}

void ResultManager::OnClaimAnswered(const RewardClaim& claim) {
  // Set before the reply is examined, so a refusal or unreadable amounts also free the player to
  // leave.
  rewardCollected = true;
  const RewardClaim::Response& reply = claim.reply();
  if (claim.refusedStatus() != 0 || !reply.success) {
    // A refusal pays nothing, so it shows nothing won; an earlier accepted answer stays.
    if (!claimed_) ShowNoReward(reply.message.empty() ? kNoRewardText : reply.message);
    return;
  }
  auto before = ParseDecimal(reply.golds_before);
  auto after = ParseDecimal(reply.golds_after);
  if (!before || !after) {
    app().log().Warning("play reward: golds_before \"" + reply.golds_before +
                        "\" or golds_after \"" + reply.golds_after +
                        "\" is not a whole number; no gold shown");
    if (!claimed_) ShowNoReward(kNoRewardText);
    return;
  }
  // From here on a refusal or an unreadable answer leaves the display alone, though another
  // accepted answer restarts the count-up.
  claimed_ = true;
  if (auto* text = noRewardText.Get()) text->gameObject().SetActive(false);
  AnimateGoldReward(*before, *after);
}

void ResultManager::ShowNoReward(const std::string& message) {
  Show(goldReward, false);
  if (auto* text = noRewardText.Get()) {
    text->SetText(message);
    text->gameObject().SetActive(true);
  }
  rewardCollected = true;
}

void ResultManager::AddThropy() {
  if (position_ > 0 && InMatch()) SendClaim();
}

engine::Text* ResultManager::GoldText() const {
  if (engine::Text* text = goldText.Get()) return text;
  engine::GameObject* reward = goldReward.Get();
  return reward ? reward->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void ResultManager::AnimateGoldReward(int64_t gBefore, int64_t gAfter) {
  Show(goldReward, true);
  // A count still running is stopped first, otherwise two routines would write to the same text
  // and sound.
  if (countUp_) StopRoutine(countUp_);
  goldShown_ = gAfter - gBefore;
  countUp_ = StartRoutine(CountUp(gAfter - gBefore));
}

engine::Routine ResultManager::CountUp(int64_t end) {
  engine::Text* text = GoldText();
  engine::AudioSource* sound = countUpSound.Get();
  float loudness = sound ? sound->volume : 0.0f;
  if (sound) sound->Play();
  double start = app().time().time();
  double length = std::max(0.0, countUpSeconds);
  // A length of zero skips the loop, which also avoids dividing by it, and goes straight to the
  // final amount.
  for (double elapsed = 0.0; elapsed < length; elapsed = app().time().time() - start) {
    // With an end of 100 and a length of 1 second, 0.25 seconds in gives "+25". Fractions are cut,
    // not rounded.
    double shown = static_cast<double>(end) * (elapsed / length);
    if (text) {
      text->SetText("+" + std::to_string(static_cast<int64_t>(std::trunc(shown))));
      if (auto* rect = text->GetComponent<engine::RectTransform>()) {
        auto& random = app().random();
        // The offsets add up from frame to frame, so the text wanders until the end of the routine
        // puts it at the zero anchor.
        rect->anchoredPosition += engine::Vec2(random.Range(-shakeOffset, shakeOffset),
                                               random.Range(-shakeOffset, shakeOffset));
      }
    }
    double left = length - elapsed;
    if (sound && soundFadeSeconds > 0.0 && left < soundFadeSeconds) {
      // With a fade of 0.5 seconds and 0.1 left, the volume is a fifth of its starting loudness.
      sound->volume = loudness * static_cast<float>(left / soundFadeSeconds);
    }
    co_await engine::NextFrame{};
  }
  if (sound) {
    sound->Stop();
    // The fade changed the component's own volume, and the next count-up takes its loudness from
    // there, so it is put back.
    sound->volume = loudness;
  }
  if (text) {
    // The loop ends before it shows the full amount, so the exact total is written here.
    text->SetText("+" + std::to_string(end));
    if (auto* rect = text->GetComponent<engine::RectTransform>()) {
      rect->anchoredPosition = engine::Vec2(0.0f);
    }
  }
}

engine::Routine ResultManager::WalkIn() {
  double start = app().time().time();
  for (;;) {
    // Looked up again every frame, since the character may disappear between frames; the walk then
    // just ends.
    engine::GameObject* character = player.Get();
    if (!character) co_return;
    // With walkSeconds at 0.5, 0.125 seconds in gives 0.25, a quarter of the way. Zero or less
    // jumps straight to the target.
    double t = walkSeconds > 0.0 ? (app().time().time() - start) / walkSeconds : 1.0;
    if (t >= 1.0) {
      character->transform().SetPosition(targetPlayerPos);
      co_return;
    }
    character->transform().SetPosition(currentPlayerPos + (targetPlayerPos - currentPlayerPos) *
                                                              static_cast<float>(t));
    co_await engine::NextFrame{};
  }
}

void ResultManager::BindLeave() {
  engine::Button* button = leaveButton.Get();
  if (!button) return;
  engine::Ref<ResultManager> self = RefTo<ResultManager>();
  leaveListener_ = button->onClick.AddListener([self] {
    if (ResultManager* manager = self.Get()) manager->ExitMatch();
  });
  engine::EventSystem::Of(app()).SetSelected(&button->gameObject());
}

void ResultManager::ExitMatch() {
  if (exiting_) return;
  if (engine::Input::Of(app()).handheld() && !rewardCollected) return;
  // Set before the routine starts, so a second press during its waits can't begin another exit.
  exiting_ = true;
  StartRoutine(Exit());
}

engine::Routine ResultManager::Exit() {
  RunTimeManager* match = RunTimeManager::Instance();
  if (match && match->isTournament) {
    match->ActiveTournament.reset();
    match->isTournament = false;
  }
  if (match) match->ShowLoadingScreen(true);
  co_await engine::Seconds{0.3};
  // The manager is fetched again after each wait, because the pointer from before may no longer be
  // valid.
  if ((match = RunTimeManager::Instance())) match->ShowLoadingScreen(false);
  co_await engine::Seconds{0.55};
  if ((match = RunTimeManager::Instance())) match->ExitMatch();
  auto* network = app().Service<net::NetworkService>();
  // Inactive: the service keeps the player's place for a return.
  if (network && network->client().InRoom()) network->client().LeaveRoom(true);
  app().scenes().LoadScene(kLoadingScene);
}

}  // namespace game
