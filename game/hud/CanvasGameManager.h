#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/UiMath.h"
#include "game/round/RoundPhase.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class GameManager;
class RunTimeManager;
struct MapSettings;

// The match HUD: the texts, banners, countdown, cameras and sound of a round, shown as the App's
// round announces each moment (game/round's Round). Every map scene places it through the
// "MatchHud" template; the cameras, sources and clips it plays are the round controller's
// designer fields.
class CanvasGameManager : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("exitGameUi", exitGameUi)("batteryLevel", batteryLevel)(
        "batteryLevel_Text", batteryLevel_Text)("qualifiedUi", qualifiedUi)(
        "eliminatedUi", eliminatedUi)("roundOverUi", roundOverUi)("countDownTick", countDownTick)(
        "timerText", timerText)("qualifiedCount_Text", qualifiedCount_Text)(
        "objective_Text", objective_Text)("countDownTickLength", countDownTickLength)(
        "resumeButton", resumeButton);
  }

  // mm:ss of whole seconds; negative times show as 00:00.
  static std::string FormatTime(float seconds);

  engine::Text* Label(const engine::ObjectRef& ref) const;
  // The counter's label: the first child of the counter text.
  engine::Text* CounterLabel() const;
  void SetText(const engine::ObjectRef& ref, const std::string& text) const;
  // A banner's "Show" and "Hide" states; the last one played is kept for whoever asks.
  void PlayBanner(const engine::ObjectRef& banner, const std::string& state);
  std::string BannerState(const engine::ObjectRef& banner) const;
  // Shows a banner, then hides it again.
  void ShowBanner(const engine::ObjectRef& banner);
  // The length of the countdown text's animation clip: its clip player's default clip, else
  // countDownTickLength.
  float CountDownClipLength() const;
  // Escape opens the in-match menu (freeing the pointer), and closes it again.
  void ToggleMenu();
  // The battery fill's colour at a charge in percent: red below 20, yellow below 40, else green.
  static engine::Color BatteryColor(int percent);

  engine::ObjectRef exitGameUi;
  engine::ObjectRef batteryLevel;
  engine::ObjectRef batteryLevel_Text;
  engine::ObjectRef qualifiedUi;
  engine::ObjectRef eliminatedUi;
  engine::ObjectRef roundOverUi;
  engine::ObjectRef countDownTick;
  engine::ObjectRef timerText;
  engine::ObjectRef qualifiedCount_Text;
  engine::ObjectRef objective_Text;
  // The menu's control that closes it again.
  engine::ComponentRef<engine::Button> resumeButton;
  // Length of the countdown text's animation clip, in seconds.
  float countDownTickLength = 1.0f;

 private:
  GameManager* Manager();
  void OnSettings(const MapSettings& settings);
  void OnPrepared();
  void OnIntro();
  void OnPhase(RoundPhase phase);
  void OnCountdownTick(const std::string& label);
  void OnCrossed(const std::string& name, bool qualified);
  void UpdateCounter();
  void ShowBattery();
  void ShowNoCrownNotice();
  void ShowResult();
  void PlayOneShot(const std::string& clip);
  engine::Routine BannerRoutine(engine::ObjectRef banner);
  engine::Routine FadeOutMusic();

  engine::Ref<GameManager> manager_;
  engine::Ref<RunTimeManager> match_;
  std::vector<std::function<void()>> unsubscribe_;
  std::string qualifiedState_, eliminatedState_, roundOverState_;
};

}  // namespace game
