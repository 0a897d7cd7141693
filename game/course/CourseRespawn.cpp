#include "game/course/CourseRespawn.h"

#include <typeindex>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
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

void CourseRespawn::Update() {
  RecordSpawns();
}

void CourseRespawn::RecordSpawns() {
  const Round& round = Round::Of(app());
  // Until the countdown ends the characters are being placed and held there; after it (or on a
  // course without a round controller), only a character seen for the first time is recorded.
  bool placing = round.active() && BeforeRun(round.phase());
  for (Participant* participant : round.participants()) {
    engine::GameObject* character = &participant->Character();
    if (!character->CompareTag("Player") || !character->activeInHierarchy()) continue;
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
