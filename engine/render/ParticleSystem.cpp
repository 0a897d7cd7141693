/*
 * Runs particle emitters: each Update ages and moves the live particles, then spawns new ones from
 * a steady rate and from timed bursts, with EmitOne enforcing the cap. emitting_ allows that
 * spawning, playing_ outlasts it until the last particle is gone, and paused_ freezes the whole
 * simulation. Restart prepares a fresh run by resetting the clock and sorting the bursts, which
 * Simulate walks in order through nextBurst_.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
constexpr Vec3 kGravity{0.0f, -9.81f, 0.0f};
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void to_json(nlohmann::json& j, const ParticleSystem::Burst& b) {
  j = {{"time", b.time}, {"count", b.count}};
}

void from_json(const nlohmann::json& j, ParticleSystem::Burst& b) {
  b.time = j.value("time", 0.0f);
  b.count = j.value("count", 0);
}

void RegisterRenderSceneComponents(ComponentRegistry& registry) {
  registry.Register<ParticleSystem>("ParticleSystem");
}

void ParticleSystem::DescribeFields(Fields& f) {
  f("duration", duration)("loop", loop)("playOnAwake", playOnAwake)("startDelay", startDelay)(
      "startLifetime", startLifetime)("startSpeed", startSpeed)("startSize", startSize)(
      "startColor", startColor)("gravityModifier", gravityModifier)("maxParticles", maxParticles)(
      "rateOverTime", rateOverTime)("bursts", bursts)("shape", shape)("angle", angle)(
      "radius", radius)("simulationSpace", simulationSpace)("randomSeed", randomSeed);
}

void ParticleSystem::Awake() {
  random_.Seed(randomSeed);
}

void ParticleSystem::OnEnable() {
  // started_ is set by Play and never cleared, so enabling the component again does not restart an
  // emitter that was stopped.
  if (playOnAwake && !started_) Play(false);
}

template <class Fn>
void ParticleSystem::ForTree(bool withChildren, Fn&& fn) {
  if (!withChildren) {
    fn(*this);
    return;
  }
  for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>(true)) fn(*p);
}

void ParticleSystem::Restart() {
  time_ = 0.0f;
  emitDebt_ = 0.0f;
  nextBurst_ = 0;
  // Simulate stops at the first burst not yet due, so an early burst listed after a late one would
  // be held back without this sort.
  std::stable_sort(bursts.begin(), bursts.end(),
                   [](const Burst& a, const Burst& b) { return a.time < b.time; });
}

void ParticleSystem::Play(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) {
    p.started_ = true;
    // Resuming leaves the clock, the emission debt and the next burst as they were.
    if (p.paused_) {
      p.paused_ = false;
      return;
    }
    if (!p.playing_) p.Restart();
    p.playing_ = true;
    p.emitting_ = true;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) {
    if (p.playing_ || !p.particles_.empty()) p.paused_ = true;
  });
}

void ParticleSystem::Stop(bool withChildren, StopBehavior behavior) {
  ForTree(withChildren, [behavior](ParticleSystem& p) {
    // Particles already in the air keep moving after a plain stop, because Update simulates while
    // any are left.
    p.emitting_ = false;
    p.paused_ = false;
    p.playing_ = false;
    if (behavior == StopBehavior::StopEmittingAndClear) p.particles_.clear();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  // Particles over the cap are dropped, not queued; a negative cap counts as zero.
  if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
  Particle p;
  Vec3 direction = kUp;
  Vec3 offset(0.0f);
  switch (shape) {
    case Shape::Point:
      break;
    case Shape::Cone: {
      // Up the object's y axis, spread within the cone.
      float spread = glm::radians(random_.Range(0.0f, std::clamp(angle, 0.0f, 90.0f)));
      float turn = glm::radians(random_.Range(0.0f, 360.0f));
      direction = Vec3(std::sin(spread) * std::cos(turn), std::cos(spread),
                       std::sin(spread) * std::sin(turn));
      // The square root spreads starts evenly over the base disc: at radius 1, a random 0.25 gives
      // r = 0.5, the circle holding a quarter of the area.
      float r = radius * std::sqrt(random_.Value());
      offset = Vec3(r * std::cos(turn), 0.0f, r * std::sin(turn));
      break;
    }
    case Shape::Sphere: {
      Vec3 v(random_.Range(-1.0f, 1.0f), random_.Range(-1.0f, 1.0f), random_.Range(-1.0f, 1.0f));
      float len = glm::length(v);
      // A vector too short to normalise falls back to straight up.
      direction = len > 1e-4f ? v / len : kUp;
      // The cube root fills the ball evenly: a random 0.125 gives half the radius, which encloses
      // an eighth of the volume.
      offset = direction * radius * std::cbrt(random_.Value());
      break;
    }
  }
  if (simulationSpace == Space::World) {
    p.position = transform().TransformPoint(offset);
    direction = transform().TransformDirection(direction);
  } else {
    p.position = offset;
  }
  p.velocity = direction * startSpeed;
  p.size = startSize;
  p.color = startColor;
  p.lifetime = std::max(0.0f, startLifetime);
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  Vec3 pull = kGravity * gravityModifier * dt;
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity += pull;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime - kTimeEpsilon; });

  if (!emitting_) return;
  float before = time_;
  time_ += dt;
  // Counts only the part of the step after the delay: with a delay of 1, a step from 0.9 to 1.1
  // gives 0.1.
  float active = std::max(0.0f, time_ - startDelay) - std::max(0.0f, before - startDelay);
  // Fractions of a particle carry over between steps: at rate 10 and steps of 0.016 the debt grows
  // by 0.16, so the seventh step reaches 1.12, emits one and keeps 0.12.
  emitDebt_ += active * std::max(0.0f, rateOverTime);
  int count = static_cast<int>(std::floor(emitDebt_ + kTimeEpsilon));
  emitDebt_ -= static_cast<float>(count);
  Emit(count);
  // A long step can fire several bursts, and one timed exactly at the duration still fires before
  // the cycle wraps below.
  while (nextBurst_ < bursts.size() &&
         time_ - startDelay >= bursts[nextBurst_].time - kTimeEpsilon) {
    Emit(bursts[nextBurst_].count);
    ++nextBurst_;
  }
  if (time_ >= startDelay + duration - kTimeEpsilon) {
    if (loop && duration > 0.0f) {
      // A new cycle: bursts come again, the start delay does not.
      time_ = startDelay;
      nextBurst_ = 0;
    } else {
      emitting_ = false;  // still playing until the last particle is gone
    }
  }
}

void ParticleSystem::Update() {
  if (paused_) return;
  if (!emitting_ && particles_.empty()) {
    playing_ = false;
    return;
  }
  Simulate(app().time().deltaTime());
  // Checked again so that playing_ drops in the same update that removes the last particle.
  if (!emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace engine
