#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

class RunTimeManager;

// The full-screen loading view shown from the moment a map is chosen until the intro flight of
// the next round. This is the part the round controller drives (the arrival counter and the
// waiting notice, showing and hiding); the map card and its fades come with the map rotation.
// One per App; it survives scene loads.
class LoadingMapScreen : public engine::Component {
 public:
  void Awake() override;
  void DescribeFields(engine::Fields& f) override {
    f("canvasGroup", canvasGroup)("playerInMatch", playerInMatch)("warningText", warningText)(
        "background", background);
  }

  static LoadingMapScreen* Instance();

  void ShowScreen();
  void HideScreen();
  // The waiting notice in the given colour.
  void ShowWarning(const std::string& text);
  void SetPlayerInMatch(const std::string& text);
  bool shown() const { return shown_; }

  engine::ObjectRef canvasGroup;    // the view's opacity
  engine::ObjectRef playerInMatch;  // a text: arrivals over names
  engine::ObjectRef warningText;    // an object whose text is the notice
  engine::ObjectRef background;

 private:
  void SetOpacity(float alpha);
  RunTimeManager* Match();
  bool shown_ = false;
  engine::Ref<RunTimeManager> match_;
};

}  // namespace game
