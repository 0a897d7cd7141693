#pragma once

#include <functional>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Math.h"

namespace engine {
class App;
}

namespace game {

// The ground that comes and goes: each moving piece of the scene tells here where its path takes
// it, so a bot can tell a gap a platform will close (and wait for it) from one it must jump.
class MovingGround : public engine::AppService {
 public:
  // True when the piece passes, at some time on its path, under the vertical line through
  // `point` from `above` metres over it to `below` metres under it.
  using Reach = std::function<bool(engine::Vec3 point, float above, float below)>;

  // The App's record, made on first use.
  static MovingGround& Of(engine::App& app);
  // Null when no piece ever registered.
  static const MovingGround* Find(engine::App& app);

  // A piece comes; the number takes it off again.
  int Add(Reach reach);
  void Remove(int id);
  bool Covered(engine::Vec3 point, float above, float below) const;
  size_t size() const { return pieces_.size(); }

 private:
  struct Piece {
    int id;
    Reach reach;
  };
  std::vector<Piece> pieces_;
  int next_ = 1;
};

}  // namespace game
