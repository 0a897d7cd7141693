#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace game {

class RunTimeManager;
struct MapData;

// The full-screen loading view shown from the moment a map is being chosen until the intro flight
// of the next round: the arrival counter, the waiting notice, the card of the chosen map, the
// loading music, and the round label that stays over the intro once the view has gone. Its fades
// run a frame at a time (LoadingFades holds their numbers). One per App; it survives scene loads
// and removes itself when the room's connection is lost.
class LoadingMapScreen : public engine::Component {
 public:
  static constexpr const char* kShowMapLabel = "ShowMapLabel";

  void Awake() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("canvasGroup", canvasGroup)("fadeDuration", fadeDuration)("anim", anim)(
        "backgroundVFX", backgroundVFX)("background", background)("mapThumbnail", mapThumbnail)(
        "mapNameText", mapNameText)("playerInMatch", playerInMatch)(
        "instructionText", instructionText)("mapInfoCanvasGroup", mapInfoCanvasGroup)(
        "source", source)("labelObjectiveText", labelObjectiveText)(
        "labelMapNameText", labelMapNameText)("labelIcon", labelIcon)("warningText", warningText);
  }

  static LoadingMapScreen* Instance();

  // Hides the scene's own HUD ("Canvas"), starts the counter at 0 and fades the view in.
  void ShowScreen();
  // Fades the view out and fills the round label with the target map; not while a single player
  // is left to be crowned.
  void HideScreen();
  // Fades the map card in.
  void ShowInfo();
  // The chosen map on the card: its picture, name and instruction; then the card fades in.
  void ShowMap(const MapData& map);
  // The waiting notice, in white.
  void ShowWarning(const std::string& text);
  void SetPlayerInMatch(const std::string& text);
  // Shown, or fading in; false from HideScreen on.
  bool shown() const { return shown_; }

  engine::ObjectRef canvasGroup;  // the view's opacity (the round label lies outside it)
  float fadeDuration = 1.0f;      // seconds
  engine::ObjectRef anim;         // a clip player with the "ShowMapLabel" clip
  engine::ObjectRef backgroundVFX;
  engine::ObjectRef background;
  engine::ObjectRef mapThumbnail;  // an image
  engine::ObjectRef mapNameText;
  engine::ObjectRef playerInMatch;  // a text: arrivals over names
  engine::ObjectRef instructionText;
  engine::ObjectRef mapInfoCanvasGroup;  // the map card's opacity
  engine::ObjectRef source;              // the loading music
  engine::ObjectRef labelObjectiveText;
  engine::ObjectRef labelMapNameText;
  engine::ObjectRef labelIcon;    // an image
  engine::ObjectRef warningText;  // an object whose text is the notice
  // The music's volume when the view was made; every fade-in plays at it.
  float defaultVolume = 1.0f;

 private:
  void SetOpacity(float alpha);
  void SetCardOpacity(float alpha);
  void SetText(const engine::ObjectRef& ref, const std::string& text);
  void SetPicture(const engine::ObjectRef& ref, const std::string& sprite);
  void SetActive(const engine::ObjectRef& ref, bool active);
  engine::Routine ViewFadeIn();
  engine::Routine ViewFadeOut();
  engine::Routine CardFadeIn();
  engine::Routine MusicFade();
  double Now() const;
  RunTimeManager* Match();

  bool shown_ = false;
  engine::Ref<RunTimeManager> match_;
  engine::RoutineHandle viewFade_;
  engine::RoutineHandle cardFade_;
  engine::RoutineHandle musicFade_;
  int lostListener_ = 0;
};

}  // namespace game
