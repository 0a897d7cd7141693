/*
 * Takes this peer into a match: Begin replaces the map list and passes on to Enter, which does the
 * rest. Only the map list is touched before the check for an empty one, so a false return leaves
 * the qualified names and the scene alone.
 */
#include "game/match/MatchStart.h"

#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/RunTimeManager.h"

namespace game {

bool MatchStart::Begin(RunTimeManager& match) {
  match.mapsData = match.GetAllMapsData();
  return Enter(match);
}

bool MatchStart::Enter(RunTimeManager& match) {
  engine::App& app = match.app();
  if (match.mapsData.empty()) match.mapsData = match.GetAllMapsData();
  if (match.mapsData.empty()) {
    app.log().Error("No active map under " + std::string(RunTimeManager::kMapDataPath) +
                    ": the match cannot start");
    return false;
  }
  match.SettleQualified({});
  if (auto* screen = LoadingMapScreen::Instance()) screen->ShowScreen();
  app.scenes().LoadScene(kFirstScene);
  return true;
}

}  // namespace game
