#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/player/BotController.h"
#include "game/round/Participant.h"

namespace engine {
class Animator;
class CapsuleCollider;
class Physics;
class Rigidbody;
class Transform;
}  // namespace engine
namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

// What surfaces that change the drive (ice floors) restore afterwards.
struct PlayerRecordData {
  float prevMoveSpeed = 0.0f;
  float prevCounterMovement = 0.0f;
};

// The character controller: turns input (or a bot's target) into forces on the character's
// rigid body. Only the owning peer simulates; other peers see the streamed body. Input is read,
// and the character steered, jumped and driven, once per fixed tick, so a run depends on the
// ticks and not on the frame rate.
// It takes part in the App's round as a participant, known by the nickname on its name tag.
class PlayerMovement : public engine::Component, public Participant {
 public:
  // Layer the character templates put their own bodies on, so ground rays do not see them.
  static constexpr int kPlayerLayer = 8;
  static constexpr uint32_t kDefaultGroundMask = ~(1u << kPlayerLayer);

  void Awake() override;
  void OnDestroy() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void FixedUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("canMove", canMove)("isBot", isBot)("orientation", orientation)("walkEffect", walkEffect)(
        "animSpeedVelocity", animSpeedVelocity)("clampedMovement", clampedMovement)(
        "moveSpeed", moveSpeed)("maxSpeed", maxSpeed)("whatIsGround", whatIsGround)(
        "counterMovement", counterMovement)("maxSlopeAngle", maxSlopeAngle)("jumpForce", jumpForce)(
        "diveForce", diveForce)("diveSmoothRot", diveSmoothRot)("diveminimHeight", diveminimHeight)(
        "diveJump", diveJump)("gravityMultiplier", gravityMultiplier)("jumpCooldown", jumpCooldown)(
        "holdForRound", holdForRound)("botDificulty", botDificulty);
  }

  // Jumps at once (a dive when in the air); for callers inside a fixed tick, as the bot driver.
  void Jump();
  // A jump at the character's next fixed tick, for callers outside it (the touch button).
  void RequestJump() { jumpRequested_ = true; }
  void Dive();
  void PunDive();
  void PunStopDive();
  void StopGrounded() { grounded = false; }
  void ShowParticleWalk(bool condition);

  // The slope boost of the drive force: 1 on flat ground or slopes steeper than maxSlopeAngle,
  // up to 2 at maxSlopeAngle.
  float SlopeFactor();
  // Velocity relative to the look frame: (sideways, forwards).
  engine::Vec2 FindVelRelativeToLook() const;
  float capsuleHeight() const;
  engine::Rigidbody* body() const { return rb_; }
  net::NetworkView* view() const { return view_; }
  bool IsMine() const;

  // The round's participant: held kinematic and still until the countdown ends (when
  // holdForRound), then driven under the map's settings.
  const std::string& Nickname() const override;
  int64_t StartTick() const override { return startTick_; }
  engine::GameObject& Character() override { return gameObject(); }
  void Hold() override;
  void Release(const MapSettings& settings, int64_t startTick) override;
  void Stop() override;
  void Freeze() override;

  // Hooks for the parts of a character that are not movement: the emote's dash keeps a dive
  // alive, the ragdoll refuses jumps and takes a bot's get-up speed, and a departed owner's
  // character gets a bot driver (by default the BotController set-up).
  std::function<bool()> isDashing;
  std::function<bool()> inRagdoll;
  std::function<void(float)> setGetUpVelocity;
  std::function<void(PlayerMovement&)> addBotDriver;
  // The owner's jump and dive, for what follows them (the character's sounds).
  std::function<void()> jumped;
  std::function<void()> dived;

  PlayerRecordData playerRecord;
  bool canMove = true;
  bool isBot = false;
  // The difficulty this character plays with when it is a bot; set on the template.
  BotController::BotDificulty botDificulty = BotController::BotDificulty::Hard;
  engine::ObjectRef targetDirection;
  engine::ObjectRef checkPointSelf;
  engine::ObjectRef orientation;
  engine::ObjectRef walkEffect;
  bool overrideForce = false;
  bool animSpeedVelocity = true;
  bool clampedMovement = false;
  float moveSpeed = 4500.0f;
  float maxSpeed = 20.0f;
  bool grounded = false;
  uint32_t whatIsGround = kDefaultGroundMask;
  float counterMovement = 0.175f;
  std::string prevName;
  float maxSlopeAngle = 35.0f;
  float jumpForce = 550.0f;
  // A velocity change: 500 m/s flings the character off any course, so a dive here is a short
  // forward hop.
  float diveForce = 12.0f;
  float diveSmoothRot = 0.5f;
  float diveminimHeight = 1.3f;
  float diveJump = 8.0f;
  float velocity = 0.0f;
  float gravityMultiplier = 1.0f;
  float jumpCooldown = 0.3f;
  bool isDiving = false;
  // Follow the round: kinematic and still until the countdown ends.
  bool holdForRound = true;
  // A bot that waits for moving ground: it faces its target and stands instead of running.
  bool waitForGround = false;

  // Read by tests and the touch controls.
  engine::Vec3 directionInput() const { return directionInput_; }
  float currentInputDir() const { return currentInputDir_; }
  float lastJumpTime() const { return lastJumpTime_; }

 private:
  engine::Physics* Physics() const;
  engine::Transform* Orientation() const;
  void Takeover();
  void Move(float dt);
  void HoldStill();
  void ReadInput();
  bool TakeJumpPress();
  void CheckGrounded();
  void Steer(float dt);
  void Drive(float dt);
  void CounterMovement(float x, float y, engine::Vec2 mag, float dt);
  engine::Vec3 DriveDirection() const;
  bool Dashing() const { return isDashing && isDashing(); }
  engine::Routine DiveTurn();
  void ReceiveDive(const net::RPCInfo& info);
  void SendToAll(const char* operation);
  void ReceiveStopDive(const net::RPCInfo& info);

  engine::Rigidbody* rb_ = nullptr;
  engine::CapsuleCollider* capsule_ = nullptr;
  engine::Animator* anim_ = nullptr;
  net::NetworkView* view_ = nullptr;
  float threshold_ = 0.01f;
  float x_ = 0.0f;
  float y_ = 0.0f;
  bool jumping_ = false;
  bool jumpRequested_ = false;
  // The InputManager's press count this character last acted on; -1 before its first tick.
  int64_t seenJumpPresses_ = -1;
  engine::Vec3 directionInput_{0.0f};
  float turnSmoothVelocity_ = 0.0f;
  float turnSmoothVelocityX_ = 0.0f;
  float turnSmoothVelocityZ_ = 0.0f;
  float currentInputDir_ = 0.0f;
  float lastJumpTime_ = 0.0f;
  float diveCooldown_ = 0.5f;
  float lastDiveTime_ = 0.0f;
  int64_t startTick_ = 0;
  engine::RoutineHandle diveTurn_;
};

// Critically damped smoothing of `current` towards `target` over about `smoothTime` seconds,
// never past the target; `velocity` carries from call to call.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
// The same for an angle in degrees, through the shortest way.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt);
// The shortest signed difference from `from` to `to`, in -180..180.
float DeltaAngle(float from, float to);

}  // namespace game
