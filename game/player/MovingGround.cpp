/*
 * Keeps one list of reach tests per App and answers whether moving ground ever passes near a
 * point. Pieces register a callback through Add and keep the returned number for Remove, while
 * Covered asks the callbacks in turn.
 */
#include "game/player/MovingGround.h"

#include <algorithm>
#include <memory>

#include "engine/core/App.h"

namespace game {

MovingGround& MovingGround::Of(engine::App& app) {
  if (auto* ground = app.Service<MovingGround>()) return *ground;
  return app.AddService(std::make_unique<MovingGround>());
}

const MovingGround* MovingGround::Find(engine::App& app) {
  return app.Service<MovingGround>();
}

int MovingGround::Add(Reach reach) {
  // Numbers are not reused, so removing a piece twice cannot take off a later one.
  int id = next_++;
  pieces_.push_back(Piece{id, std::move(reach)});
  return id;
}

void MovingGround::Remove(int id) {
  std::erase_if(pieces_, [id](const Piece& p) { return p.id == id; });
}

bool MovingGround::Covered(engine::Vec3 point, float above, float below) const {
  // Stops at the first piece that says yes; an empty list gives false.
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [&](const Piece& p) { return p.reach(point, above, below); });
}

}  // namespace game
