#include "game/course/CourseRespawn.h"

#include <typeindex>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/match/GameManager.h"
#include "net/view/NetworkView.h"

namespace game {

CourseRespawn& CourseRespawn::Of(engine::App& app) {
  if (auto* held = app.Singleton(std::type_index(typeid(CourseRespawn)))) {
    return static_cast<CourseRespawn&>(*held);
  }
  auto& respawn = app.CreateObject("CourseRespawn").AddComponent<CourseRespawn>();
  app.ClaimSingleton(std::type_index(typeid(CourseRespawn)), respawn);
  respawn.RecordSpawns();
  return respawn;
}

GameManager* CourseRespawn::Round() {
  if (!round_.Get()) {
    if (auto* found = app().FindObjectOfType<GameManager>()) round_ = found->RefTo<GameManager>();
  }
  return round_.Get();
}

void CourseRespawn::Update() {
  RecordSpawns();
}

void CourseRespawn::RecordSpawns() {
  GameManager* round = Round();
  // Until the countdown ends the characters are being placed and held there; after it (or on a
  // course without a round controller), only a character seen for the first time is recorded.
  bool placing = round && !round->roundStart;
  for (auto* character : app().FindObjectsWithTag("Player")) {
    auto* view = character->GetComponent<net::NetworkView>();
    if (!view || !view->IsMine()) continue;
    if (placing || !spawns_.count(view->ViewId())) {
      spawns_[view->ViewId()] = character->transform().position();
    }
  }
}

std::optional<engine::Vec3> CourseRespawn::SpawnOf(int32_t viewId) const {
  auto it = spawns_.find(viewId);
  if (it == spawns_.end()) return std::nullopt;
  return it->second;
}

}  // namespace game
