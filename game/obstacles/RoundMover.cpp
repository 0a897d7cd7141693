/*
 * Drives a piece from a tick clock and answers whether its path ever brings ground to a given
 * spot. At each physics step FixedUpdate turns the clock into seconds and hands them to the
 * subclass's Step, which calls MoveTo or TurnTo with the pose it worked out. While enabled, the
 * piece is registered with MovingGround, whose queries come back to Reaches. The path and boxes
 * behind those answers are gathered once, on the first query. A subclass that overrides Awake,
 * OnDisable or FixedUpdate has to call the one here too.
 */
#include "game/obstacles/RoundMover.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/CarryRigidBodies.h"
#include "game/obstacles/RiderRules.h"
#include "game/player/MovingGround.h"
#include "game/round/Round.h"

namespace game {

void RoundMover::Awake() {
  body_ = GetComponent<engine::Rigidbody>();
  if (body_ && !body_->isKinematic()) body_->SetIsKinematic(true);
  // Subclasses build their poses on this placement, so it is taken before any step moves the
  // piece.
  placedPosition_ = transform().position();
  placedRotation_ = transform().rotation();
  awakeTick_ = app().time().tick();
}

// After every component of the object has come, so a carrier listed after the mover counts.
void RoundMover::Start() {
  carrier_ = GetComponent<CarryRigidBodies>() != nullptr;
}

void RoundMover::OnEnable() {
  // A groundId_ of 0 means not registered, which keeps a second enable from adding the piece
  // twice. The callback holds a bare `this`, so OnDisable must remove it before the piece goes
  // away.
  if (groundId_ != 0) return;
  groundId_ = MovingGround::Of(app()).Add([this](engine::Vec3 point, float above, float below) {
    return Reaches(point, above, below);
  });
}

void RoundMover::OnDisable() {
  if (groundId_ == 0) return;
  if (auto* ground = app().Service<MovingGround>()) ground->Remove(groundId_);
  groundId_ = 0;
}

// A piece without poses gathers no boxes, and Reaches then returns false. Colliders added after
// the first query are not seen.
void RoundMover::LearnPath() const {
  if (pathKnown_) return;
  pathKnown_ = true;
  poses_ = PathPoses();
  if (poses_.empty()) return;
  // Boxes ride with the piece, so their place in its frame is the same at any time.
  engine::Mat4 piece =
      engine::TRS(transform().position(), transform().rotation(), engine::Vec3(1.0f));
  engine::Mat4 toPiece = glm::inverse(piece);
  // Walks the piece and its descendants with an explicit stack; triggers are left out, as they
  // hold nobody up.
  std::vector<const engine::GameObject*> open{&gameObject()};
  while (!open.empty()) {
    const engine::GameObject* o = open.back();
    open.pop_back();
    for (auto* box : o->GetComponents<engine::BoxCollider>()) {
      if (box->isTrigger()) continue;
      // The piece's frame has unit scale, so any scale of the object stays in this matrix, and
      // Reaches can place it with unit scale too.
      boxes_.push_back(
          Box{toPiece * o->transform().LocalToWorldMatrix(), box->center(), box->size() * 0.5f});
    }
    for (size_t i = 0; i < o->transform().childCount(); ++i) {
      open.push_back(&o->transform().GetChild(i).gameObject());
    }
  }
}

namespace {

// The segment from a to b meets the box centre ± half (all in the box's own frame).
bool SegmentMeetsBox(engine::Vec3 a, engine::Vec3 b, engine::Vec3 center, engine::Vec3 half) {
  a -= center;
  engine::Vec3 d = b - center - a;
  // The part of the segment inside the box, as fractions of its length, narrowed axis by axis.
  // From 3 above the centre to 3 below, with a half height of 1, the vertical axis gives 1/3 to
  // 2/3; an empty range is a miss.
  float enter = 0.0f, leave = 1.0f;
  for (int axis = 0; axis < 3; ++axis) {
    // Parallel to this pair of faces: dividing would blow up, so the start alone decides whether
    // the segment lies between them.
    if (std::abs(d[axis]) < 1e-9f) {
      if (std::abs(a[axis]) > half[axis]) return false;
      continue;
    }
    float t0 = (-half[axis] - a[axis]) / d[axis];
    float t1 = (half[axis] - a[axis]) / d[axis];
    enter = std::max(enter, std::min(t0, t1));
    leave = std::min(leave, std::max(t0, t1));
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

bool RoundMover::Reaches(engine::Vec3 point, float above, float below) const {
  LearnPath();
  engine::Vec4 top(point + engine::kUp * above, 1.0f);
  engine::Vec4 bottom(point - engine::kUp * below, 1.0f);
  for (const PathPose& pose : poses_) {
    engine::Mat4 at = engine::TRS(pose.position, pose.rotation, engine::Vec3(1.0f));
    for (const Box& box : boxes_) {
      // The segment is taken into the box's frame, where a turned box becomes a plain axis-aligned
      // test.
      engine::Mat4 toBox = glm::inverse(at * box.fromPiece);
      if (SegmentMeetsBox(engine::Vec3(toBox * top), engine::Vec3(toBox * bottom), box.center,
                          box.half)) {
        return true;
      }
    }
  }
  return false;
}

int64_t RoundMover::ClockTicks() const {
  int64_t now = app().time().tick();
  // The same test as in Moving; the two must agree, or a piece could run on one clock and be
  // stopped by the other.
  if (RunsOffline() && !InRoom(app())) return now - awakeTick_;
  return Round::Of(app()).ClockTicks(now);
}

bool RoundMover::Moving() const {
  if (RunsOffline() && !InRoom(app())) return true;
  return Round::Of(app()).clockRunning();
}

double RoundMover::ClockSeconds() const {
  return static_cast<double>(ClockTicks()) * engine::Time::kFixedDeltaTime;
}

void RoundMover::FixedUpdate() {
  if (!Moving()) return;
  // The pose at the end of this step, so the body moves during it.
  Step(static_cast<double>(ClockTicks() + 1) * engine::Time::kFixedDeltaTime);
}

void RoundMover::MoveTo(engine::Vec3 position) {
  // Without a body in the physics world the object itself is placed. TurnTo makes the same
  // three-way choice.
  if (!body_ || !body_->inWorld()) {
    transform().SetPosition(position);
  } else if (CarriesRiders()) {
    body_->SetPosition(position);
  } else {
    body_->MovePosition(position);
  }
}

void RoundMover::TurnTo(engine::Quat rotation) {
  if (!body_ || !body_->inWorld()) {
    transform().SetRotation(rotation);
  } else if (CarriesRiders()) {
    body_->SetRotation(rotation);
  } else {
    body_->MoveRotation(rotation);
  }
}

}  // namespace game
