#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Text;
}

namespace game {

// The match HUD: the texts and banners that the round controller drives. Every map scene
// places it through the "MatchHud" template.
class CanvasGameManager : public engine::Component {
 public:
  void Start() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("exitGameUi", exitGameUi)("batteryLevel", batteryLevel)(
        "batteryLevel_Text", batteryLevel_Text)("qualifiedUi", qualifiedUi)(
        "eliminatedUi", eliminatedUi)("roundOverUi", roundOverUi)("countDownTick", countDownTick)(
        "timerText", timerText)("qualifiedCount_Text", qualifiedCount_Text)(
        "objective_Text", objective_Text)("countDownTickLength", countDownTickLength);
  }

  engine::Text* Label(const engine::ObjectRef& ref) const;
  // The counter's label: the first child of the counter text.
  engine::Text* CounterLabel() const;
  void SetText(const engine::ObjectRef& ref, const std::string& text) const;
  // A banner's "Show" and "Hide" states; the last one played is kept for whoever asks.
  void PlayBanner(const engine::ObjectRef& banner, const std::string& state);
  std::string BannerState(const engine::ObjectRef& banner) const;
  // Called when the round starts so the HUD reads the fresh values.
  void Refresh();
  // The length of the countdown text's animation clip: its clip player's default clip, else
  // countDownTickLength.
  float CountDownClipLength() const;
  // Escape opens the in-match menu, and closes it again.
  void ToggleMenu();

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
  // Length of the countdown text's animation clip, in seconds.
  float countDownTickLength = 1.0f;

 private:
  std::string qualifiedState_, eliminatedState_, roundOverState_;
};

}  // namespace game
