/*
 * Exercises the life of a particle system: emitting by rate, burst or direct call, then pausing,
 * resuming, stopping and dying out. Each test builds systems with a known rate and lifetime,
 * advances simulated time and compares counts that follow from the two. A system starts playing as
 * soon as it is added, so tests that need other settings from time zero stop and clear it first.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::ParticleSystem;

class Particles : public ::testing::Test {
 protected:
  // Ten particles a second that live one second each, so within the first second the count is
  // simply ten times the elapsed time. The settings are applied after the system has begun to play
  // but before any frame runs.
  ParticleSystem& System(const std::string& name = "Dust") {
    auto& object = app.CreateObject(name);
    auto& system = object.AddComponent<ParticleSystem>();
    system.rateOverTime = 10.0f;
    system.startLifetime = 1.0f;
    return system;
  }
  testing_support::TempDir dir;
  engine::App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
};

TEST_F(Particles, PlayPauseAndStop) {
  auto& system = System();
  EXPECT_TRUE(system.isPlaying());  // plays on awake
  app.RunSeconds(0.5);
  EXPECT_EQ(system.particleCount(), 5u);
  auto frozen = system.particles();
  system.Pause();
  EXPECT_TRUE(system.isPaused());
  EXPECT_FALSE(system.isPlaying());
  // Twice the lifetime of a particle. If paused particles went on ageing, all of them would be
  // gone by now.
  app.RunSeconds(2.0);
  ASSERT_EQ(system.particleCount(), frozen.size());
  EXPECT_EQ(system.particles()[0].position, frozen[0].position);
  system.Play();  // resumes where it was
  app.RunSeconds(0.3);
  // 0.5 s before the pause plus 0.3 s after it, at 10 a second, gives 8. The pause adds nothing,
  // and the oldest particle is still under its 1 s lifetime.
  EXPECT_EQ(system.particleCount(), 8u);
  system.Stop();
  EXPECT_FALSE(system.isEmitting());
  EXPECT_FALSE(system.isStopped());  // what was emitted lives on
  // One full lifetime, so even the youngest particle expires. Only then does the system count as
  // stopped.
  app.RunSeconds(1.0);
  EXPECT_EQ(system.particleCount(), 0u);
  EXPECT_TRUE(system.isStopped());
}

TEST_F(Particles, StopAndClearEmptiesAtOnce) {
  auto& system = System();
  app.RunSeconds(0.5);
  // Unlike the plain Stop above, this drops live particles too, so the system is stopped without
  // another frame.
  system.Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);
  EXPECT_TRUE(system.isStopped());
}

TEST_F(Particles, BurstsCapAndAOneOffCycle) {
  auto& system = System();
  // The system is already running from being added. Clearing it makes the new burst time and
  // duration count from the Play below.
  system.Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);
  system.rateOverTime = 0.0f;
  // Thirty particles at 0.2 s: none exist at 0.1 s, and at 0.3 s the cap of 20 has cut the burst
  // short.
  system.bursts = {{0.2f, 30}};
  system.maxParticles = 20;
  system.loop = false;
  system.duration = 0.5f;
  system.startLifetime = 2.0f;
  system.Play();
  app.RunSeconds(0.1);
  EXPECT_EQ(system.particleCount(), 0u);
  app.RunSeconds(0.2);
  EXPECT_EQ(system.particleCount(), 20u);  // capped
  // Now at 0.8 s, past the 0.5 s duration, and without looping emission is over. The burst's
  // particles live until about 2.2 s, so the next step to 2.8 s outlasts them.
  app.RunSeconds(0.5);
  EXPECT_FALSE(system.isEmitting());
  EXPECT_TRUE(system.isPlaying());  // until the last particle is gone
  app.RunSeconds(2.0);
  EXPECT_TRUE(system.isStopped());
  EXPECT_FALSE(system.isPlaying());
}

TEST_F(Particles, PausingAParentPausesItsChildren) {
  auto& parent = System("Confetti");
  auto& child = System("Sparkles");
  child.transform().SetParent(&parent.transform(), false);
  app.RunSeconds(0.2);
  // Called without an argument, Pause reaches child systems as well, in contrast to the
  // Play(false) below.
  parent.Pause();
  EXPECT_TRUE(child.isPaused());
  size_t before = child.particleCount();
  app.RunSeconds(0.5);
  EXPECT_EQ(child.particleCount(), before);
  parent.Play(false);
  EXPECT_TRUE(child.isPaused());  // only the parent was told
}

TEST_F(Particles, TheSameSeedGivesTheSameParticlesAndGravityPulls) {
  auto& a = System("A");
  auto& b = System("B");
  for (auto* s : {&a, &b}) {
    // Both systems started on their own when added, so they are emptied first; otherwise the count
    // of 3 and the pairing by index would not hold.
    s->Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);
    s->randomSeed = 42;
    s->gravityModifier = 1.0f;
    s->shape = ParticleSystem::Shape::Sphere;
    s->Awake();  // take the seed
    s->Emit(3);
  }
  ASSERT_EQ(a.particleCount(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(a.particles()[i].velocity, b.particles()[i].velocity);
  float vy = a.particles()[0].velocity.y;
  app.RunSeconds(0.1);
  // Gravity of 9.81 over 0.1 s takes 0.981 off the upward speed.
  EXPECT_NEAR(a.particles()[0].velocity.y, vy - 0.981f, 1e-3);
}

}  // namespace
