/*
 * Logs the active scene's name from Start and does nothing per frame.
 */
#include "game/match/ScenePlaceholder.h"

#include "engine/core/App.h"
#include "engine/core/SceneManager.h"

namespace game {

void ScenePlaceholder::Start() {
  app().log().Info("scene placeholder loaded: " + app().scenes().activeSceneName());
}

}  // namespace game
