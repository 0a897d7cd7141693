#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"

namespace game {

// Opens a named scene: by itself after a delay, or when a control asks (MoveNextScene), or with
// its progress shown on the loading overlay (LoadScene). An object named "SceneLoading" only
// serves LoadScene: it never moves by itself and looks for no banner.
class MoveScene : public engine::Component {
 public:
  static constexpr const char* kLoaderName = "SceneLoading";
  static constexpr const char* kBannerName = "BannerAd";
  // The progress at which a held load is built and may be shown.
  static constexpr float kReadyProgress = 0.9f;

  void DescribeFields(engine::Fields& f) override {
    f("auto", autoMove)("useLoadingScreen", useLoadingScreen)("moveAfter", moveAfter)(
        "SceneName", SceneName)("bannerAd", bannerAd);
  }
  void Awake() override;
  void Start() override;

  void MoveNextScene();
  void LoadScene();

  bool autoMove = false;
  bool useLoadingScreen = false;
  int moveAfter = 0;
  std::string SceneName;
  engine::ObjectRef bannerAd;

 private:
  bool IsLoader() const;
  engine::Routine AutoMove();
  engine::Routine Move();
  engine::Routine LoadWithProgress();
  // The overlay's progress read-out: the bar's fill and "Loading... N%".
  void ShowProgress(float progress);

  engine::RoutineHandle moving_;
};

}  // namespace game
