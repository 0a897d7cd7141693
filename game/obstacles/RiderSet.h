#pragma once

#include <vector>

#include "engine/core/Fields.h"

namespace engine {
class GameObject;
}

namespace game {

// The riders of a carrier: each object once, however many of its colliders touch, and gone when
// the last of those contacts ends. Destroyed riders are skipped and dropped.
class RiderSet {
 public:
  // A contact of `rider` began; true when it was not riding yet.
  bool Enter(engine::GameObject& rider);
  // A contact of `rider` ended; true when that was its last one (it left).
  bool Exit(engine::GameObject& rider);
  bool Contains(const engine::GameObject& rider) const;
  // The riders still alive, in the order they came.
  std::vector<engine::GameObject*> Alive() const;
  void Clear() { riders_.clear(); }
  size_t size() const { return riders_.size(); }

 private:
  struct Entry {
    engine::ObjectRef object;
    int contacts = 0;
  };
  std::vector<Entry> riders_;
};

}  // namespace game
