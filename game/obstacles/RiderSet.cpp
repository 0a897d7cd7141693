/*
 * Counts the contacts between a carrier and its riders, so that a rider touching with several
 * colliders enters once and leaves once.
 */
#include "game/obstacles/RiderSet.h"

#include <algorithm>

namespace game {

bool RiderSet::Enter(engine::GameObject& rider) {
  // A destroyed rider matches no later Exit, so its entry is swept out here; until then size()
  // still counts it.
  std::erase_if(riders_, [](const Entry& e) { return !e.object.Get(); });
  for (Entry& e : riders_) {
    if (e.object.Get() == &rider) {
      ++e.contacts;
      return false;
    }
  }
  riders_.push_back(Entry{engine::ObjectRef(&rider), 1});
  return true;
}

bool RiderSet::Exit(engine::GameObject& rider) {
  auto it = std::find_if(riders_.begin(), riders_.end(),
                         [&](const Entry& e) { return e.object.Get() == &rider; });
  if (it == riders_.end()) return false;
  // After three Enters, two Exits count down to 2 and 1 and return false; the third removes the
  // entry.
  if (--it->contacts > 0) return false;
  riders_.erase(it);
  return true;
}

bool RiderSet::Contains(const engine::GameObject& rider) const {
  return std::any_of(riders_.begin(), riders_.end(),
                     [&](const Entry& e) { return e.object.Get() == &rider; });
}

std::vector<engine::GameObject*> RiderSet::Alive() const {
  std::vector<engine::GameObject*> alive;
  for (const Entry& e : riders_) {
    if (engine::GameObject* o = e.object.Get()) alive.push_back(o);
  }
  return alive;
}

}  // namespace game
