/*
 * Loads the follow-up scene on start, taking the configured name over the field and staying here
 * when the result is empty.
 */
#include "game/account/IntroManager.h"

#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"

namespace game {

void IntroManager::Start() {
  std::string next = app().settings().GetString(kNextSceneSetting, nextScene);
  if (next.empty()) return;
  app().scenes().LoadScene(next);
}

}  // namespace game
