/*
 * Turns round events into changes on the HUD: Awake subscribes the handlers, and OnDestroy undoes
 * every subscription. OnPrepared fills the texts and switches the HUD object off, and the
 * Countdown phase switches it on again, so the handlers must work while the object is inactive.
 * Most of them go through Manager() for the round controller's cameras, sources and settings and
 * return early without one. Banners and the music fade run as routines across frames, so they look
 * their objects up again after each wait. Update handles what no event announces: the Escape key,
 * the battery and the clock text.
 */
#include "game/hud/CanvasGameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/anim/CameraPathPlayer.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/hud/SpectateManager.h"
#include "game/match/GameManager.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "game/player/MobileController.h"
#include "game/round/MapSettings.h"
#include "game/round/Round.h"
#include "game/round/RoundRules.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {

// Null both for an unset or destroyed object and for one without a source, so callers need a
// single check.
engine::AudioSource* SourceOf(const engine::ObjectRef& ref) {
  engine::GameObject* object = ref.Get();
  return object ? object->GetComponent<engine::AudioSource>() : nullptr;
}

// A source set up without a clip stays silent rather than warning on every round.
void PlaySource(const engine::ObjectRef& ref) {
  auto* source = SourceOf(ref);
  if (source && !source->clip.empty()) source->Play();
}

void Hide(engine::GameObject* object) {
  if (object) object->SetActive(false);
}

// Index of `name` in `names`; the list's length when it is not there.
long PlaceOf(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) - names.begin();
}

}  // namespace

// The returned function undoes the subscription. It holds the event by reference, so the event has
// to outlive it; the id is copied.
template <class... Args, class F>
static std::function<void()> Listen(engine::Event<Args...>& event, F callback) {
  int id = event.AddListener(std::move(callback));
  return [&event, id] { event.RemoveListener(id); };
}

void CanvasGameManager::Awake() {
  // Set only here: if no match exists yet, match_ stays empty and the handlers that need it do
  // nothing.
  if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  Round& round = Round::Of(app());
  // The callbacks capture a bare `this`, which is sound only because OnDestroy removes each of
  // them before the HUD is gone.
  unsubscribe_ = {
      Listen(round.settingsChanged, [this](const MapSettings& s) { OnSettings(s); }),
      Listen(round.prepared, [this] { OnPrepared(); }),
      Listen(round.introStarted, [this] { OnIntro(); }),
      Listen(round.phaseChanged, [this](RoundPhase phase) { OnPhase(phase); }),
      Listen(round.countdownTick, [this](const std::string& label) { OnCountdownTick(label); }),
      Listen(round.crossed, [this](const std::string& name, bool q) { OnCrossed(name, q); }),
      Listen(round.countsChanged, [this] { UpdateCounter(); }),
      Listen(round.charactersFrozen,
             [this] {
               // The controller is looked up when the event fires, not when subscribing, as it may
               // not be known during Awake.
               if (auto* manager = Manager()) PlayOneShot(manager->mapData.AudioSettings.RoundOver);
             }),
      Listen(round.resultsDue, [this] { ShowResult(); }),
  };
}

void CanvasGameManager::OnDestroy() {
  // Without this the round would go on calling into a destroyed HUD.
  for (auto& unsubscribe : unsubscribe_) unsubscribe();
  unsubscribe_.clear();
}

void CanvasGameManager::Start() {
  ShowBattery();
  Hide(exitGameUi.Get());
  if (auto* resume = resumeButton.Get()) {
    // This listener is never removed, so it holds a Ref and not `this`; a click after the HUD is
    // gone finds null and does nothing.
    engine::Ref<CanvasGameManager> self = RefTo<CanvasGameManager>();
    resume->onClick.AddListener([self] {
      if (auto* hud = self.Get()) hud->ToggleMenu();
    });
  }
  // The round takes its countdown beat from the text's animation, so a step lasts as long as its
  // clip.
  Round::Of(app()).UseCountdownBeat(CountDownClipLength());
  auto* network = app().Service<net::NetworkService>();
  bool connected = network && network->client().IsConnected();
  // The intro camera is switched off at once when there is no network connection. Calling
  // Manager() here also fills manager_, which Update reads directly.
  if (auto* manager = Manager(); manager && !connected) Hide(manager->cameraIntro.Get());
}

GameManager* CanvasGameManager::Manager() {
  // The scene's round controller, as the App's round knows it.
  if (!manager_) {
    // The round may have no controller yet, or one of another type. Then manager_ stays empty and
    // the next call asks again, so callers must accept null.
    if (auto* manager = dynamic_cast<GameManager*>(Round::Of(app()).controller())) {
      manager_ = manager->RefTo<GameManager>();
    }
  }
  return manager_.Get();
}

void CanvasGameManager::Update() {
  // Read only when the App has input; the HUD does not add the service itself mid-frame.
  auto* input = app().Service<engine::Input>();
  if (input && input->GetKeyDown(engine::Key::Escape)) ToggleMenu();
  ShowBattery();
  // The clock counts ticks; its text follows it.
  if (auto* manager = manager_.Get(); manager && manager->mapData.Settings.useTimeFinish) {
    SetText(timerText, FormatTime(manager->currentTime()));
  }
}

std::string CanvasGameManager::FormatTime(float seconds) {
  // Clamps before splitting, so a clock that has run below zero cannot print a minus sign. 125.9
  // gives 2 minutes and 5 seconds, \"02:05\": fractions are dropped, not rounded. From 100 minutes
  // on the minutes simply take more digits.
  double t = std::max(0.0, static_cast<double>(seconds));
  int minutes = static_cast<int>(std::floor(t / 60.0));
  int secs = static_cast<int>(std::floor(std::fmod(t, 60.0)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minutes, secs);
  return buffer;
}

void CanvasGameManager::OnSettings(const MapSettings& settings) {
  if (settings.useTimeFinish) return;
  // Hides the text's parent where there is one, so whatever surrounds the clock goes with it.
  if (auto* timer = timerText.Get()) Hide(timer->parent() ? timer->parent() : timer);
}

void CanvasGameManager::OnPrepared() {
  GameManager* manager = Manager();
  if (!manager) return;
  // Written once here because Update refreshes the clock only in rounds that finish by time.
  SetText(timerText, FormatTime(manager->currentTime()));
  SetText(objective_Text, manager->mapData.objective);
  Hide(manager->cameraIntro.Get());
  Hide(manager->mainCamera.Get());
  // The HUD shows from the countdown on.
  gameObject().SetActive(false);
}

void CanvasGameManager::OnIntro() {
  GameManager* manager = Manager();
  if (!manager) return;
  // The sound starts before the camera check, so a map without an intro camera still plays it.
  PlaySource(manager->audioSource);
  engine::GameObject* intro = manager->cameraIntro.Get();
  if (!intro) return;
  intro->SetActive(true);
  if (auto* path = intro->GetComponent<engine::CameraPathPlayer>()) {
    path->Play(manager->playOnAwakeTime);
  }
}

void CanvasGameManager::OnPhase(RoundPhase phase) {
  GameManager* manager = Manager();
  if (!manager) return;
  switch (phase) {
    case RoundPhase::Countdown:
      // Ends the sound that OnIntro started on this same source. PlayOneShot uses the source too,
      // for the countdown and result clips.
      if (auto* source = SourceOf(manager->audioSource)) source->Stop();
      if (auto* camera = manager->mainCamera.Get()) camera->SetActive(true);
      // The intro camera is destroyed, not hidden, so from here on cameraIntro yields null and the
      // other handlers skip it. The main camera is switched on first.
      if (auto* intro = manager->cameraIntro.Get()) app().Destroy(*intro);
      // Undoes the hiding done in OnPrepared; without it the HUD would stay off for the whole
      // round.
      gameObject().SetActive(true);
      ShowNoCrownNotice();
      break;
    case RoundPhase::Running:
      // The last countdown label would otherwise stay on screen, as each tick leaves its text
      // active.
      Hide(countDownTick.Get());
      PlaySource(manager->musicSource);
      break;
    case RoundPhase::RoundOver:
      ShowBanner(roundOverUi);
      StartRoutine(FadeOutMusic());
      break;
    default:
      break;
  }
}

void CanvasGameManager::OnCountdownTick(const std::string& label) {
  // One clip covers the whole countdown, so it starts on the first step only and not on each
  // label.
  if (label == "3") {
    if (auto* manager = Manager()) PlayOneShot(manager->countDownTickClip);
  }
  engine::GameObject* tick = countDownTick.Get();
  if (!tick) return;
  // Switching the object off and on again gives every label a fresh activation, even when the
  // previous one is still showing. The text is changed in between, while the object is off.
  if (tick->activeSelf()) tick->SetActive(false);
  SetText(countDownTick, label);
  tick->SetActive(true);
}

void CanvasGameManager::OnCrossed(const std::string& name, bool qualified) {
  GameManager* manager = Manager();
  auto* match = match_.Get();
  // The event comes for every character; only the local player's own crossing raises a banner.
  if (!manager || !match || name != match->LocalNickname()) return;
  // The two lists live in different places: qualified names in the match, the others in this
  // round's controller.
  const auto& list = qualified ? match->qualifiedNames() : manager->nonQualifiedNames;
  // The last place of the quota hears the round's end instead.
  if (PlaceOf(list, name) < manager->maxPlayer - 1)
    ShowBanner(qualified ? qualifiedUi : eliminatedUi);
}

void CanvasGameManager::UpdateCounter() {
  GameManager* manager = Manager();
  auto* match = match_.Get();
  if (!manager || !match) return;
  const RoundRules& rules = manager->rules();
  // The counter follows the rules: an eliminating round counts those who are out, any other those
  // who are through. With 3 names and a quota of 8 the text reads \"3/8\".
  size_t count =
      rules.Eliminates() ? manager->nonQualifiedNames.size() : match->qualifiedNames().size();
  if (auto* label = CounterLabel()) label->SetText(rules.CounterLabel());
  SetText(qualifiedCount_Text, std::to_string(count) + "/" + std::to_string(manager->maxPlayer));
}

void CanvasGameManager::ShowResult() {
  GameManager* manager = Manager();
  auto* match = match_.Get();
  if (!manager || !match) return;
  // Clears a banner left from the player's own crossing, so the two outcomes are not shown
  // together.
  Hide(qualifiedUi.Get());
  Hide(eliminatedUi.Get());
  const auto& qualified = match->qualifiedNames();
  // The result depends only on the qualified list: a player on neither list counts as eliminated.
  bool made =
      std::find(qualified.begin(), qualified.end(), match->LocalNickname()) != qualified.end();
  const auto& audio = manager->mapData.AudioSettings;
  PlayOneShot(made ? audio.RoundQualified : audio.RoundEliminated);
  ShowBanner(made ? qualifiedUi : eliminatedUi);
}

void CanvasGameManager::PlayOneShot(const std::string& clip) {
  GameManager* manager = Manager();
  auto* source = manager ? SourceOf(manager->audioSource) : nullptr;
  // Both a missing source and an empty clip name mean silence, so maps can leave any of these
  // clips unset.
  if (source && !clip.empty()) source->PlayOneShot(clip);
}

void CanvasGameManager::ShowBanner(const engine::ObjectRef& banner) {
  StartRoutine(BannerRoutine(banner));
}

// Takes the reference by value: the routine outlives the call that started it, so a reference
// parameter could dangle after the first wait.
engine::Routine CanvasGameManager::BannerRoutine(engine::ObjectRef banner) {
  engine::GameObject* object = banner.Get();
  if (!object) co_return;
  object->SetActive(true);
  PlayBanner(banner, "Show");
  if (auto* clips = object->GetComponent<engine::ClipPlayer>()) {
    // Rewinds first, so a banner shown a second time starts its clip from the beginning.
    clips->Rewind("Show");
    clips->Play("Show");
  }
  GameManager* manager = Manager();
  // A local player who can play waits 1.5 seconds, anyone else 3. With the 1.5 seconds for the
  // \"Hide\" clip below, the banner is up for 3 or 4.5 seconds in all.
  co_await engine::Seconds{manager && manager->CanLocalPlay() ? 1.5 : 3.0};
  if (!banner.Get()) co_return;
  // The local player finished or is out while the others still run: they watch the others.
  manager = Manager();
  if (manager && manager->CanLocalPlay() && Round::Of(app()).running()) {
    if (auto* spectator = app().FindObjectOfType<SpectateManager>()) {
      spectator->EnableSpectating();
      spectator->StartSpectating();
    }
  }
  PlayBanner(banner, "Hide");
  if (auto* clips = banner->GetComponent<engine::ClipPlayer>()) clips->Play("Hide");
  co_await engine::Seconds{1.5};
  // The object is switched off only after the \"Hide\" clip has had its time, and only if it still
  // exists.
  if (auto* still = banner.Get()) still->SetActive(false);
}

// The round's music fades out (audible for half a second) and stops.
engine::Routine CanvasGameManager::FadeOutMusic() {
  GameManager* manager = Manager();
  if (!manager) co_return;
  engine::ObjectRef music = manager->musicSource;
  auto* source = SourceOf(music);
  if (!source) co_return;
  // The fade scales the volume the source had at the start, so a quiet track does not jump up.
  float start = source->volume;
  double began = app().time().time();
  for (;;) {
    // Looked up anew each frame, since the source can be destroyed between frames.
    source = SourceOf(music);
    if (!source) co_return;
    double t = app().time().time() - began;
    if (t >= 2.0) break;
    // Starting from 0.8, the volume is 0.4 after 0.25 seconds and 0 from 0.5 seconds on. The loop
    // then runs silently until 2 seconds have passed, when the source is stopped.
    source->volume = start * (1.0f - std::min(1.0f, static_cast<float>(2.0 * t)));
    co_await engine::NextFrame{};
  }
  source->volume = 0.0f;
  source->Stop();
}

void CanvasGameManager::ToggleMenu() {
  engine::GameObject* menu = exitGameUi.Get();
  if (!menu) return;
  auto& input = engine::Input::Of(app());
  // The state to move to, not the current one: true when the menu is about to open.
  bool open = !menu->activeSelf();
  // The pointer is free while the menu is open; a desktop takes it back for the camera after.
  if (open) {
    input.SetCursorLocked(false);
  } else if (!input.handheld()) {
    input.SetCursorLocked(true);
  }
  menu->SetActive(open);
}

engine::Color CanvasGameManager::BatteryColor(int percent) {
  // The tests run in rising order, so each one only needs its upper bound: 19 is red, 20 and 39
  // are yellow, 40 is green.
  if (percent < 20) return {1.0f, 0.0f, 0.0f, 1.0f};
  if (percent < 40) return {1.0f, 0.92156863f, 0.015686275f, 1.0f};
  return {0.0f, 1.0f, 0.0f, 1.0f};
}

void CanvasGameManager::ShowBattery() {
  engine::GameObject* battery = batteryLevel.Get();
  if (!battery) return;
  // The whole display is the parent where there is one, so the icon and text around the slider are
  // hidden along with it.
  engine::GameObject* display = battery->parent() ? battery->parent() : battery;
  auto* input = app().Service<engine::Input>();
  std::optional<float> level = input ? input->batteryLevel() : std::nullopt;
  // No input service and no known charge are treated alike: the display is hidden, and it returns
  // by itself once a level is reported, as Update calls this each frame.
  if (!level) {
    Hide(display);
    return;
  }
  if (!display->activeSelf()) display->SetActive(true);
  float charge = std::clamp(*level, 0.0f, 1.0f);
  // Set without notifying, so that this refresh does not set off the slider's change listeners.
  if (auto* slider = battery->GetComponent<engine::Slider>()) slider->SetValueWithoutNotify(charge);
  // Rounded to the nearest percent, and the colour uses the rounded value: 0.196 shows as 20% and
  // is yellow, not red.
  int percent = static_cast<int>(std::lround(charge * 100.0f));
  SetText(batteryLevel_Text, std::to_string(percent) + "%");
  // The fill image: the slider's second child's first child.
  engine::Transform& t = battery->transform();
  // GetChild needs an existing child, so a slider built differently keeps its own fill colour.
  if (t.childCount() < 2 || t.GetChild(1).childCount() < 1) return;
  if (auto* fill = t.GetChild(1).GetChild(0).gameObject().GetComponent<engine::Image>()) {
    fill->color = BatteryColor(percent);
  }
}

void CanvasGameManager::ShowNoCrownNotice() {
  auto* match = match_.Get();
  // The notice is for matches that cannot reward a crown; it belongs to the touch controls, so
  // without a MobileController nothing shows.
  if (!match || match->CanRewardCrown()) return;
  auto* touch = app().FindObjectOfType<MobileController>();
  if (engine::GameObject* notice = touch ? touch->noCrownUi.Get() : nullptr) {
    notice->SetActive(true);
  }
}

engine::Text* CanvasGameManager::Label(const engine::ObjectRef& ref) const {
  return ComponentOf<engine::Text>(ref);
}

engine::Text* CanvasGameManager::CounterLabel() const {
  engine::GameObject* counter = qualifiedCount_Text.Get();
  if (!counter || counter->children().empty()) return nullptr;
  return counter->children().front()->GetComponent<engine::Text>();
}

void CanvasGameManager::SetText(const engine::ObjectRef& ref, const std::string& text) const {
  if (auto* label = Label(ref)) label->SetText(text);
}

void CanvasGameManager::PlayBanner(const engine::ObjectRef& banner, const std::string& state) {
  engine::GameObject* object = banner.Get();
  // Only records the state; BannerRoutine plays the clips. Banners are told apart by the object
  // they point to.
  if (object == qualifiedUi.Get()) qualifiedState_ = state;
  if (object == eliminatedUi.Get()) eliminatedState_ = state;
  if (object == roundOverUi.Get()) roundOverState_ = state;
}

std::string CanvasGameManager::BannerState(const engine::ObjectRef& banner) const {
  engine::GameObject* object = banner.Get();
  // The null test keeps an unset banner from matching a field that is unset as well.
  if (object && object == qualifiedUi.Get()) return qualifiedState_;
  if (object && object == eliminatedUi.Get()) return eliminatedState_;
  if (object && object == roundOverUi.Get()) return roundOverState_;
  return {};
}

float CanvasGameManager::CountDownClipLength() const {
  engine::GameObject* tick = countDownTick.Get();
  auto* clips = tick ? tick->GetComponent<engine::ClipPlayer>() : nullptr;
  if (clips && !clips->clip.empty()) {
    float length = clips->ClipLength(clips->clip);
    // A length of zero or less is no usable beat, so it falls through to the designer's value.
    if (length > 0.0f) return length;
  }
  return countDownTickLength;
}

}  // namespace game
