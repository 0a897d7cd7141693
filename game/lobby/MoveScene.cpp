/*
 * Moves the game to SceneName along one of two routes that share the moving_ handle, so whichever
 * starts first blocks the other. MoveNextScene, called directly or by the AutoMove delay, removes
 * the banner and simply waits for the load. LoadScene holds the new scene back while it reports
 * progress on RunTimeManager's overlay, then lets it open.
 */
#include "game/lobby/MoveScene.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/RunTimeManager.h"

namespace game {

bool MoveScene::IsLoader() const {
  return gameObject().name() == kLoaderName;
}

void MoveScene::Awake() {
  // A banner already assigned is kept; the search by name only fills an empty reference.
  if (IsLoader() || bannerAd.Get()) return;
  if (engine::GameObject* banner = app().Find(kBannerName)) bannerAd.Set(banner);
}

void MoveScene::Start() {
  if (IsLoader() || !autoMove) return;
  StartRoutine(AutoMove());
}

engine::Routine MoveScene::AutoMove() {
  co_await engine::Seconds{static_cast<double>(moveAfter)};
  // Going through MoveNextScene applies the moving_ test, so a press made during the delay is not
  // followed by a second load.
  MoveNextScene();
}

void MoveScene::MoveNextScene() {
  // A second press while the scene loads would start a second load.
  if (moving_) return;
  moving_ = StartRoutine(Move());
}

engine::Routine MoveScene::Move() {
  if (useLoadingScreen) {
    if (auto* match = RunTimeManager::Instance()) match->ShowLoadingScreen(true);
  }
  if (engine::GameObject* banner = bannerAd.Get()) app().Destroy(*banner);
  // The banner object is on its way out, so the reference to it is dropped as well.
  bannerAd.Set(nullptr);
  co_await app().scenes().LoadSceneAsync(SceneName);
}

void MoveScene::LoadScene() {
  if (moving_) return;
  moving_ = StartRoutine(LoadWithProgress());
}

engine::Routine MoveScene::LoadWithProgress() {
  co_await engine::NextFrame();
  auto* match = RunTimeManager::Instance();
  if (match) match->ShowLoadingScreen(true);
  engine::SceneLoad load = app().scenes().LoadSceneAsync(SceneName);
  // Activation is held so that the overlay can be taken down before the new scene appears.
  load.SetAllowSceneActivation(false);
  while (!load.IsDone()) {
    app().log().Info("Pro :" + std::to_string(load.progress()));
    // A held load is ready at 0.9, so dividing stretches that range to a full bar: 0.45 / 0.9
    // shows as 50%.
    ShowProgress(load.progress() / kReadyProgress);
    // The second test makes this release happen once, though the loop keeps running until the load
    // is done.
    if (load.progress() >= kReadyProgress && !load.allowSceneActivation()) {
      if (match) match->ShowLoadingScreen(false);
      load.SetAllowSceneActivation(true);
    }
    co_await engine::NextFrame();
  }
  if (load.failed()) app().log().Error("scene load failed: " + load.error());
}

void MoveScene::ShowProgress(float progress) {
  auto* match = RunTimeManager::Instance();
  engine::GameObject* overlay = match ? match->uiLoadingScreen.Get() : nullptr;
  if (!overlay) return;
  // Once the scene is released, progress can pass 0.9 and the quotient 1, hence the clamp.
  float shown = std::fmin(std::fmax(progress, 0.0f), 1.0f);
  if (auto* fill = overlay->transform().Find("Bar/Fill")) {
    if (auto* image = fill->gameObject().GetComponent<engine::Image>()) image->fillAmount = shown;
  }
  if (auto* label = overlay->transform().Find("Label")) {
    if (auto* text = label->gameObject().GetComponent<engine::Text>()) {
      // Adding 0.5 before the cast rounds to the nearest percent: 0.456 gives 46.1, shown as 46%.
      text->SetText("Loading... " + std::to_string(static_cast<int>(shown * 100.0f + 0.5f)) + "%");
    }
  }
}

}  // namespace game
