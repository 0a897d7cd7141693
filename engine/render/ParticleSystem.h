#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine//core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// An emitter of short-lived particles (dust, confetti, splashes), simulated in simulated time and
// drawn by the renderer from particles(). It can be played, paused and stopped like the others of
// its object tree (withChildren). Its own seeded random generator keeps runs repeatable without
// touching the App's.
class ParticleSystem : public Component {
 public:
  enum class Shape { Point, Cone, Sphere };
  enum class Space { Local, World };
  enum class StopBehavior { StopEmitting, StopEmittingAndClear };

  struct Burst {
    float time = 0.0f;
    int count = 0;
  };
  struct Particle {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    Vec4 color{1.0f};
    float size = 1.0f;
    float age = 0.0f;
    float lifetime = 1.0f;
  };

  void DescribeFields(Fields& f) override;
  void Awake() override;
  void OnEnable() override;
  void Update() override;

  void Play(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Stop(bool withChildren = true, StopBehavior behavior = StopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  // Emits particles at once, whether playing or not.
  void Emit(int count);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isEmitting() const { return emitting_ && !paused_; }
  // Not playing and no particle left.
  bool isStopped() const { return !playing_ && particles_.empty(); }
  size_t particleCount() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current cycle.
  float time() const { return time_; }

  float duration = 5.0f;
  bool loop = true;
  bool playOnAwake = true;
  float startDelay = 0.0f;
  float startLifetime = 5.0f;
  float startSpeed = 5.0f;
  float startSize = 1.0f;
  Vec4 startColor{1.0f};
  float gravityModifier = 0.0f;
  int maxParticles = 1000;
  float rateOverTime = 10.0f;
  std::vector<Burst> bursts;
  Shape shape = Shape::Cone;
  float angle = 25.0f;  // cone half-angle, degrees
  float radius = 1.0f;  // sphere radius; cone base radius
  Space simulationSpace = Space::Local;
  uint64_t randomSeed = 1;

 private:
  template <class Fn>
  void ForTree(bool withChildren, Fn&& fn);
  void Simulate(float dt);
  void EmitOne();
  void Restart();

  std::vector<Particle> particles_;
  Random random_;
  float time_ = 0.0f;
  float emitDebt_ = 0.0f;
  size_t nextBurst_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  bool emitting_ = false;
  bool started_ = false;
};

void to_json(nlohmann::json& j, const ParticleSystem::Burst& b);
void from_json(const nlohmann::json& j, ParticleSystem::Burst& b);

PARTYRUN_JSON_ENUM(ParticleSystem::Shape, {{ParticleSystem::Shape::Point, "Point"},
                                           {ParticleSystem::Shape::Cone, "Cone"},
                                           {ParticleSystem::Shape::Sphere, "Sphere"}})
PARTYRUN_JSON_ENUM(ParticleSystem::Space, {{ParticleSystem::Space::Local, "Local"},
                                           {ParticleSystem::Space::World, "World"}})

// Names the scene components of this library for scene files.
class ComponentRegistry;
void RegisterRenderSceneComponents(ComponentRegistry& registry);

}  // namespace engine
