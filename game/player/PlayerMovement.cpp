/*
 * Moves a character by forces on its rigid body, a person's from stick and jump input, a bot's
 * towards targetDirection. On the owning peer each fixed step reads input, tests the ground, jumps
 * or dives and turns the body; Drive then applies gravity, braking and the push. These steps share
 * grounded, jumping_ and directionInput_, so their order matters. Dives go through SendToAll so
 * that the copies on other peers follow. Hold, Release, Stop and Freeze gate all this through
 * canMove and the body's kinematic state.
 */
#include "game/player/PlayerMovement.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <glm/gtx/norm.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/InputManager.h"
#include "game/player/NameTag.h"
#include "game/round/MapSettings.h"
#include "game/round/Round.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/TransformView.h"

namespace game {
namespace {

constexpr float kTurnSmoothTime = 0.1f;
constexpr float kLevelSmoothTime = 0.5f;
constexpr float kGroundRayExtra = 0.2f;
constexpr float kWalkEffectSpeed = 2.0f;
constexpr float kMinSteerInput = 0.1f;

float Degrees(float radians) {
  return radians * 180.0f / 3.14159265358979f;
}

float YawOf(const engine::Transform& t) {
  return t.eulerAngles().y;
}

engine::Vec3 Down() {
  return engine::Vec3(0.0f, -1.0f, 0.0f);
}

// Dividing a zero vector by its length would give NaN, which would spread into forces and
// rotations.
engine::Vec3 NormalizedOrZero(engine::Vec3 v) {
  float length = glm::length(v);
  return length > 1e-5f ? v / length : engine::Vec3(0.0f);
}

// Degrees between two directions; 0 when either is (nearly) zero.
float AngleBetween(engine::Vec3 a, engine::Vec3 b) {
  float denominator = std::sqrt(glm::length2(a) * glm::length2(b));
  if (denominator < 1e-15f) return 0.0f;
  // Rounding can push the quotient slightly past 1, where acos returns NaN.
  float cosine = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
  return Degrees(std::acos(cosine));
}

}  // namespace

// The shortest signed turn, above -180 and up to 180. From 350 to 10 the remainder is -340, and
// adding 360 makes it 20; from 10 to 350, 340 becomes -20.
float DeltaAngle(float from, float to) {
  float delta = std::fmod(to - from, 360.0f);
  if (delta < 0.0f) delta += 360.0f;
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// Smooths towards the nearest equivalent of the target, so the turn takes the short way: from 350
// to 10 it heads for 370. The result can therefore lie outside 0 to 360.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
  return SmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime, dt);
}

// The caller carries velocity from one call to the next, so each smoothed value needs a variable
// of its own.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // Approximates exp(-x): x = 1 gives 1 / 2.715, about 0.368. With dt at 0 it is 1 and the value
  // stays where it was.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // No overshoot past the target.
  if ((target - current > 0.0f) == (output > target)) {
    output = target;
    velocity = dt > 0.0f ? (output - target) / dt : 0.0f;
  }
  return output;
}

void PlayerMovement::Awake() {
  rb_ = GetComponent<engine::Rigidbody>();
  capsule_ = GetComponent<engine::CapsuleCollider>();
  view_ = GetComponent<net::NetworkView>();
  anim_ = GetComponent<engine::Animator>();
  if (!anim_) {
    for (size_t i = 0; i < transform().childCount() && !anim_; ++i) {
      anim_ = transform().GetChild(i).gameObject().GetComponent<engine::Animator>();
    }
  }
  // Taken before Move sets a bot's counterMovement to 0, so the record keeps the earlier values.
  playerRecord = {moveSpeed, counterMovement};
  if (!addBotDriver) {
    addBotDriver = [](PlayerMovement& movement) { BotController::SetUpBot(movement, false); };
  }
  if (view_) {
    view_->RegisterRpc("PunDive", *this, &PlayerMovement::ReceiveDive);
    view_->RegisterRpc("PunStopDive", *this, &PlayerMovement::ReceiveStopDive);
  }
  Round::Of(app()).Join(*this);
}

void PlayerMovement::OnDestroy() {
  Round::Of(app()).Leave(*this);
}

void PlayerMovement::OnEnable() {
  if (!targetDirection) targetDirection.Set(app().FindWithTag("BotDirPoint"));
}

void PlayerMovement::OnDisable() {
  // A character being destroyed sends nothing; one that is merely disabled ends its dive on the
  // peers.
  if (destroying()) return;
  SendToAll("PunStopDive");
}

void PlayerMovement::SendToAll(const char* operation) {
  if (view_ && app().Service<net::NetworkService>()) {
    view_->RPC(operation, net::RpcMode::All);
    return;
  }
  // An App without a network (tools, tests of one character) runs the call here only.
  if (std::string_view(operation) == "PunDive") {
    PunDive();
  } else {
    PunStopDive();
  }
}

bool PlayerMovement::IsMine() const {
  return !view_ || view_->IsMine();
}

engine::Physics* PlayerMovement::Physics() const {
  return app().Service<engine::Physics>();
}

float PlayerMovement::capsuleHeight() const {
  return capsule_ ? capsule_->height() : 2.0f;
}

engine::Transform* PlayerMovement::Orientation() const {
  engine::GameObject* o = orientation.Get();
  return o ? &o->transform() : nullptr;
}

void PlayerMovement::ShowParticleWalk(bool condition) {
  engine::GameObject* effect = walkEffect.Get();
  if (effect && effect->activeSelf() != condition) effect->SetActive(condition);
}

// Turns the character into a bot once its owning actor's nickname differs from prevName, as when
// ownership passes to another player. An owner missing from the player list changes nothing, and
// isBot stops it from repeating.
void PlayerMovement::Takeover() {
  if (prevName.empty() || isBot || !view_) return;
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return;
  const std::string* owner = nullptr;
  for (const auto& player : network->client().PlayerList()) {
    if (player.actor == view_->OwnerActor()) owner = &player.nickname;
  }
  if (!owner || *owner == prevName) return;
  isBot = true;
  if (addBotDriver) addBotDriver(*this);
}

const std::string& PlayerMovement::Nickname() const {
  return NicknameOf(gameObject());
}

void PlayerMovement::Hold() {
  if (!holdForRound) return;
  canMove = false;
  if (rb_ && !rb_->isKinematic()) rb_->SetIsKinematic(true);
}

void PlayerMovement::Release(const MapSettings& settings, int64_t startTick) {
  startTick_ = startTick;
  if (!holdForRound) return;
  canMove = true;
  if (rb_) rb_->SetIsKinematic(false);
  clampedMovement = settings.clampedMovement;
  // A maxSpeed of 20 becomes 17 for a bot on such a map.
  if (settings.useBotMaxSpeed && isBot) maxSpeed *= 0.85f;
  // The animation starts over from the pose the character held through the countdown.
  if (anim_) anim_->Rebind();
  if (settings.useRigidbodyViewOnly) {
    // The body's own synchronisation carries these maps' characters alone.
    if (auto* streamed = GetComponent<net::TransformView>()) app().Destroy(*streamed);
  }
}

void PlayerMovement::Stop() {
  if (holdForRound) canMove = false;
}

// Goes further than Stop, which leaves the body to physics: it turns kinematic and has every axis
// locked, even when holdForRound is off.
void PlayerMovement::Freeze() {
  Stop();
  if (!rb_) return;
  rb_->SetIsKinematic(true);
  rb_->SetConstraints(engine::kFreezeAll);
}

void PlayerMovement::Update() {
  Takeover();
  // Takeover may just have run addBotDriver, so enabled() is read after it.
  if (!enabled()) return;
  ShowParticleWalk(rb_ && glm::length(rb_->velocity()) > kWalkEffectSpeed);
}

void PlayerMovement::FixedUpdate() {
  if (!IsMine()) return;
  // Steer uses the target's transform unchecked, so a bot without a target skips the whole step,
  // gravity included.
  if (isBot && !targetDirection) return;
  float dt = app().time().fixedDeltaTime();
  if (canMove) {
    Move(dt);
  } else {
    HoldStill();
  }
  // Runs with movement taken too, so gravity still pulls a body that is not kinematic.
  if (rb_) Drive(dt);
}

void PlayerMovement::Move(float dt) {
  if (isBot) {
    // A zero here cancels the braking force in CounterMovement, and the bot's own axes serve as
    // its orientation.
    counterMovement = 0.0f;
    orientation.Set(&gameObject());
  } else if (!orientation) {
    // The camera's parent turns with the view, so its yaw says where the stick's forward points.
    // Until it is found Drive does nothing, and the search repeats on the next step.
    if (auto* camera = app().FindWithTag("MainCamera")) {
      if (auto* parent = camera->transform().parent()) orientation.Set(&parent->gameObject());
    }
  }
  if (!isBot) ReadInput();
  velocity = rb_ ? glm::length(rb_->velocity()) : 0.0f;
  // Must come before Jump, which chooses between a jump and a dive by grounded, and before Steer,
  // which levels the body only when isDiving is off.
  CheckGrounded();
  if (jumping_) Jump();
  Steer(dt);
  // Standing means standing: what the run left of the speed goes, the ground's own move stays
  // (a carrier moves its riders itself).
  if (isBot && waitForGround && grounded && rb_) {
    engine::Vec3 v = rb_->velocity();
    rb_->SetVelocity(engine::Vec3(0.0f, v.y, 0.0f));
  }
}

// While movement is taken the last input stays, and presses made meanwhile are dropped rather
// than kept for the moment movement comes back.
void PlayerMovement::HoldStill() {
  if (isDiving) SendToAll("PunStopDive");
  jumpRequested_ = false;
  if (InputManager* input = isBot ? nullptr : InputManager::Instance(app())) {
    seenJumpPresses_ = input->JumpPresses();
  }
}

void PlayerMovement::ReadInput() {
  InputManager* input = InputManager::Instance(app());
  if (!input) {
    x_ = y_ = 0.0f;
    jumping_ = std::exchange(jumpRequested_, false);
    return;
  }
  x_ = input->Horizontal();
  y_ = input->Vertical();
  jumping_ = TakeJumpPress();
}

// Compares running counts, so a press between two fixed steps is not lost; a count going from 3 to
// 5 gives one jump. ReadInput has already made sure that the InputManager exists.
bool PlayerMovement::TakeJumpPress() {
  InputManager* input = InputManager::Instance(app());
  int64_t presses = input->JumpPresses();
  // Presses from before this character's first tick were not meant for it.
  if (seenJumpPresses_ < 0) seenJumpPresses_ = presses;
  bool pressed = presses > seenJumpPresses_;
  seenJumpPresses_ = presses;
  // The exchange stands first so that a pending request is used up even when a press counted too;
  // otherwise it would fire again on the next step.
  return std::exchange(jumpRequested_, false) || pressed;
}

void PlayerMovement::CheckGrounded() {
  engine::Physics* physics = Physics();
  if (!physics) return;
  // A height of 2 at scale 1 gives a ray of 1.2, which from the capsule's middle reaches 0.2 past
  // its bottom.
  float length = (capsuleHeight() * 0.5f + kGroundRayExtra) * transform().lossyScale().y;
  bool hit = physics->Raycast(transform().position(), Down(), nullptr, length, whatIsGround,
                              engine::QueryTriggers::Ignore);
  grounded = hit;
  if (!hit) return;
  isDiving = false;
  if (anim_) anim_->SetBool("Dive", false);
}

void PlayerMovement::Steer(float dt) {
  engine::Vec3 wanted(x_, 0.0f, y_);
  float targetYawOffset = 0.0f;
  if (isBot) {
    engine::GameObject* target = targetDirection.Get();
    engine::Vec3 d = target->transform().position() - transform().position();
    wanted = engine::Vec3(d.x, 0.0f, d.z);
  } else if (engine::Transform* look = Orientation()) {
    targetYawOffset = YawOf(*look);
  }
  // The length is now 0 or 1, so a half-tilted stick pushes as hard as a full one and only its
  // direction counts.
  directionInput_ = NormalizedOrZero(wanted);

  engine::Vec3 euler = transform().eulerAngles();
  float yaw = euler.y;
  if (glm::length(directionInput_) >= kMinSteerInput) {
    // Stick right gives 90 degrees; with the view at yaw 30 the world heading becomes 120.
    float target = Degrees(std::atan2(wanted.x, wanted.z)) + targetYawOffset;
    yaw = SmoothDampAngle(yaw, target, turnSmoothVelocity_, kTurnSmoothTime, dt);
    transform().SetRotation(engine::Euler(euler.x, yaw, euler.z));
  }
  // Cleared only after the turn, so a waiting bot keeps facing its target while Drive adds no
  // push.
  if (isBot && waitForGround) directionInput_ = engine::Vec3(0.0f);
  float pitch = SmoothDampAngle(euler.x, 0.0f, turnSmoothVelocityX_, kLevelSmoothTime, dt);
  float roll = SmoothDampAngle(euler.z, 0.0f, turnSmoothVelocityZ_, kLevelSmoothTime, dt);
  // Eases pitch and roll back to 0, except in a dive, where DiveTurn sets the tilt.
  if (!isDiving) transform().SetRotation(engine::Euler(pitch, yaw, roll));
}

// Splits the velocity into the view's right (x) and ahead (y). With the view at yaw 0 and a
// velocity of (3, 0, 4), u is about 36.9, w about 53.1 and speed 5, which gives (3, 4).
engine::Vec2 PlayerMovement::FindVelRelativeToLook() const {
  engine::Transform* look = Orientation();
  if (!look || !rb_) return engine::Vec2(0.0f);
  engine::Vec3 v = rb_->velocity();
  float lookAngle = YawOf(*look);
  float moveAngle = Degrees(std::atan2(v.x, v.z));
  float u = DeltaAngle(lookAngle, moveAngle);
  float w = 90.0f - u;
  float speed = glm::length(v);
  constexpr float kRad = 3.14159265358979f / 180.0f;
  return engine::Vec2(speed * std::cos(w * kRad), speed * std::cos(u * kRad));
}

void PlayerMovement::Drive(float dt) {
  engine::Transform* look = Orientation();
  if (!look) return;
  rb_->AddForce(Down() * dt * gravityMultiplier);

  engine::Vec2 mag = FindVelRelativeToLook();
  CounterMovement(x_, y_, mag, dt);
  if ((mag.x > maxSpeed && x_ > 0.0f) || (mag.x < -maxSpeed && x_ < 0.0f)) x_ = 0.0f;
  if ((mag.y > maxSpeed && y_ > 0.0f) || (mag.y < -maxSpeed && y_ < 0.0f)) y_ = 0.0f;

  float inputLength = glm::length(directionInput_);
  // Closes a tenth of the gap per step, so full input from rest reads 0.1, 0.19, 0.271.
  currentInputDir_ += (inputLength - currentInputDir_) * 0.1f;
  if (anim_) {
    float speed = glm::length(rb_->velocity());
    anim_->SetFloat("Speed", animSpeedVelocity ? speed / maxSpeed : currentInputDir_);
  }
  if (inputLength < kMinSteerInput) return;

  engine::Vec3 force = DriveDirection() * SlopeFactor() * moveSpeed * dt;
  engine::Vec3 v = rb_->velocity();
  // Here the horizontal speed is cut to maxSpeed and v.y is kept, so falling is unaffected. In the
  // other branch only the push weakens, to a sixth at twice maxSpeed, so outside forces can still
  // carry a player faster through the air.
  if (isBot || clampedMovement) {
    engine::Vec2 flat(v.x, v.z);
    if (glm::length(flat) > maxSpeed) {
      flat = glm::normalize(flat) * maxSpeed;
      rb_->SetVelocity(engine::Vec3(flat.x, v.y, flat.y));
    }
  } else {
    float speed = glm::length(v);
    if (speed > maxSpeed) force /= speed / maxSpeed * 3.0f;
  }
  rb_->AddForce(force);
}

engine::Vec3 PlayerMovement::DriveDirection() const {
  // DiveTurn pitches the body by 90 degrees, after which its up axis points along its heading.
  if (isBot) return isDiving ? transform().up() : transform().forward();
  float yaw = Degrees(std::atan2(directionInput_.x, directionInput_.z));
  // Only the view's yaw is added, so looking up or down does not tilt the push.
  if (engine::Transform* look = Orientation()) yaw += YawOf(*look);
  return engine::Euler(0.0f, yaw, 0.0f) * engine::kForward;
}

// Raises the push from 1 on the flat to 2 at maxSlopeAngle: with a limit of 40 degrees, a slope of
// 20 gives 1.5. Steeper ground, or none within reach, gives 1.
float PlayerMovement::SlopeFactor() {
  engine::Physics* physics = Physics();
  if (!physics) return 1.0f;
  engine::RaycastHit hit;
  float length = capsuleHeight() * 0.5f + kGroundRayExtra;
  if (!physics->Raycast(transform().position(), Down(), &hit, length, whatIsGround,
                        engine::QueryTriggers::Ignore)) {
    return 1.0f;
  }
  float angle = AngleBetween(hit.normal, engine::kUp);
  // A little tolerance: a slope built at exactly the limit reads a hair steeper in floats.
  if (angle <= 0.0f || angle > maxSlopeAngle + 1e-3f) return 1.0f;
  return 1.0f + std::clamp(angle / maxSlopeAngle, 0.0f, 1.0f);
}

// Brakes each view axis separately, when it drifts past threshold_ without input or runs against
// the input. With x at 0 and mag.x at 3 beyond the threshold, the force is -3 times factor along
// the view's right. Airborne and jumping steps are skipped, which keeps their momentum.
void PlayerMovement::CounterMovement(float x, float y, engine::Vec2 mag, float dt) {
  if (!grounded || jumping_) return;
  engine::Transform* look = Orientation();
  float factor = moveSpeed * dt * counterMovement;
  if ((std::abs(mag.x) > threshold_ && std::abs(x) < 0.05f) || (x > 0 && mag.x < -threshold_) ||
      (x < 0 && mag.x > threshold_)) {
    rb_->AddForce(look->right() * factor * -mag.x);
  }
  if ((std::abs(mag.y) > threshold_ && std::abs(y) < 0.05f) || (y > 0 && mag.y < -threshold_) ||
      (y < 0 && mag.y > threshold_)) {
    rb_->AddForce(look->forward() * factor * -mag.y);
  }
  engine::Vec3 v = rb_->velocity();
  if (std::sqrt(v.x * v.x + v.z * v.z) > maxSpeed) {
    engine::Vec3 n = NormalizedOrZero(v);
    rb_->SetVelocity(engine::Vec3(n.x * maxSpeed, v.y, n.z * maxSpeed));
  }
}

void PlayerMovement::Jump() {
  if (!enabled()) return;
  // In the air the same press asks for a dive, which has its own cooldown.
  if (!grounded) {
    Dive();
    return;
  }
  float now = static_cast<float>(app().time().time());
  if (now <= lastJumpTime_ + jumpCooldown) return;
  if (inRagdoll && inRagdoll()) return;
  if (anim_) anim_->SetTrigger("Jump");
  if (rb_) {
    rb_->AddForce(engine::Vec3(0.0f, jumpForce * 1.5f, 0.0f));
    engine::Vec3 v = rb_->velocity();
    // A falling or nearly resting body starts from 0 and a rising one keeps half: -3 becomes 0,
    // and 2 becomes 1.
    if (v.y < 0.5f) {
      v.y = 0.0f;
    } else if (v.y > 0.0f) {
      v.y *= 0.5f;
    }
    rb_->SetVelocity(v);
  }
  lastJumpTime_ = now;
  if (jumped) jumped();
}

void PlayerMovement::Dive() {
  if (!enabled() || !canMove || !IsMine() || isDiving) return;
  float now = static_cast<float>(app().time().time());
  if (now - lastDiveTime_ < diveCooldown_) return;
  engine::Physics* physics = Physics();
  // Ground closer than diveminimHeight below the capsule refuses the dive.
  float length = capsuleHeight() * 0.5f + diveminimHeight;
  if (physics && physics->Raycast(transform().position(), Down(), nullptr, length, whatIsGround,
                                  engine::QueryTriggers::Ignore)) {
    return;
  }
  SendToAll("PunDive");
  if (dived) dived();
}

void PlayerMovement::PunDive() {
  isDiving = true;
  lastDiveTime_ = static_cast<float>(app().time().time());
  if (anim_) anim_->SetBool("Dive", true);
  if (rb_) {
    // Clearing the velocity first makes the launch the same after any run or fall, and
    // VelocityChange leaves mass out of it.
    rb_->SetVelocity(engine::Vec3(0.0f));
    rb_->AddForce(transform().up() * diveJump, engine::ForceMode::VelocityChange);
    rb_->AddForce(transform().forward() * diveForce, engine::ForceMode::VelocityChange);
  }
  // Two turns running at once would both write the rotation.
  if (diveTurn_.Running()) StopRoutine(diveTurn_);
  diveTurn_ = StartRoutine(DiveTurn());
}

void PlayerMovement::ReceiveDive(const net::RPCInfo& info) {
  // Only the character's owner decides that it dives.
  auto* network = app().Service<net::NetworkService>();
  bool inRoom = network && network->client().InRoom();
  if (inRoom && view_ && info.sender != view_->OwnerActor()) {
    app().log().Warning("PunDive for \"" + gameObject().name() + "\" from actor " +
                        std::to_string(info.sender) + ", who does not own it, ignored");
    return;
  }
  PunDive();
}

// Any peer may end a dive: each one that disables its copy of the component says so.
void PlayerMovement::ReceiveStopDive(const net::RPCInfo&) {
  PunStopDive();
}

void PlayerMovement::PunStopDive() {
  // A stop that arrives during a dash is ignored and leaves isDiving and the animation as they
  // are.
  if (Dashing()) return;
  isDiving = false;
  // A stop can arrive after the animator took another controller (the podium's).
  if (anim_ && anim_->HasParameter("Dive")) anim_->SetBool("Dive", false);
}

// Tips the body to a pitch of 90 degrees, waits for the ground and then ends the dive. With a
// fixed step of 0.02 and diveSmoothRot at 0.2, five ticks bring it halfway.
engine::Routine PlayerMovement::DiveTurn() {
  engine::Quat start = transform().rotation();
  engine::Vec3 euler = transform().eulerAngles();
  engine::Quat target = engine::Euler(90.0f, euler.y, euler.z);
  // Counted in fixed ticks, so the turn takes the same simulated time at any frame rate.
  const int64_t startTick = app().time().tick();
  for (;;) {
    float elapsed =
        static_cast<float>(app().time().tick() - startTick) * app().time().fixedDeltaTime();
    // Tested before the division below, so a diveSmoothRot of 0 goes straight to the final pose.
    if (elapsed >= diveSmoothRot) break;
    transform().SetRotation(glm::slerp(start, target, elapsed / diveSmoothRot));
    co_await engine::NextFrame();
  }
  transform().SetRotation(target);
  // CheckGrounded runs only from Move, so with movement taken grounded would stop changing and the
  // wait below might not end.
  if (!canMove) {
    SendToAll("PunStopDive");
    co_return;
  }
  while (!grounded) co_await engine::NextFrame();
  SendToAll("PunStopDive");
}

}  // namespace game
