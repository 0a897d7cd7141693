// One fixed step of a full course: 20 capsule characters driven by forces, each casting its
// ground ray, 500 static boxes, 50 kinematic movers and 100 loose bodies. The same scene is run
// through the engine's physics layer and through raw Bullet calls, so the difference is the
// layer's own cost.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "CourseLayout.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
// The comparison with raw Bullet reads the world's Bullet side for its counters.
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace {

using engine::Vec3;
constexpr float kDt = 0.02f;
// On 60 kg this is an acceleration of 50 units per second squared.
constexpr float kDrive = 3000.0f;  // newtons towards the target
constexpr float kCharacterMass = 60.0f;
// Two simulated seconds, run untimed so that the first contacts of the fresh scene stay out of the
// measurement.
constexpr int kWarmUpSteps = 100;

// Pushes its body towards the moving target and casts the ground ray on each fixed step.
// RawCourse::Step repeats the same arithmetic by hand, so a change to the force, the threshold or
// the ray here must be made there too.
class CharacterDriver : public engine::Component {
 public:
  bench::CourseLayout::Character plan;
  bool grounded = false;
  engine::Rigidbody* body = nullptr;
  engine::Physics* physics = nullptr;
  void Awake() override {
    body = GetComponent<engine::Rigidbody>();
    physics = app().Service<engine::Physics>();
  }
  void FixedUpdate() override {
    float t = static_cast<float>(app().time().fixedTime());
    Vec3 to = bench::CharacterTarget(plan, t) - body->position();
    to.y = 0;
    // A zero vector cannot be normalized: the result would be NaN and would spread through the
    // body's position. Within a millimetre of the target no force is applied.
    if (glm::length(to) > 1e-3f) body->AddForce(glm::normalize(to) * kDrive);
    grounded = physics->Raycast(body->position(), -engine::kUp, nullptr, 1.2f);
  }
};

class MoverDriver : public engine::Component {
 public:
  bench::CourseLayout::Mover plan;
  engine::Rigidbody* body = nullptr;
  void Awake() override { body = GetComponent<engine::Rigidbody>(); }
  void FixedUpdate() override {
    // Aims at where the mover should be when this step ends, hence one step ahead: at fixed time 0
    // it asks for the position at 0.02 s.
    float t = static_cast<float>(app().time().fixedTime()) + kDt;
    body->MovePosition(bench::MoverPosition(plan, t));
  }
};

// Counts only dynamic bodies that are not asleep. The movers are kinematic and would otherwise add
// a constant 50.
int AwakeBodies(btDiscreteDynamicsWorld& world) {
  int awake = 0;
  auto& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    if (!objects[i]->isStaticOrKinematicObject() && objects[i]->isActive()) ++awake;
  }
  return awake;
}

// Creates the objects in the order statics, movers, loose, characters. RawCourse adds its bodies
// in the same order, and SameSimulation relies on it because it pairs the objects by index.
std::unique_ptr<engine::App> BuildEngineCourse(const bench::CourseLayout& layout) {
  engine::AppOptions options;
  // Time moves only when the benchmark advances this clock, so the number of fixed steps does not
  // depend on how fast the machine is.
  options.clock = std::make_shared<engine::ManualClock>();
  options.logToConsole = false;
  auto app = std::make_unique<engine::App>(std::move(options));
  app->AddService(std::make_unique<engine::Physics>(*app));
  engine::AppScope scope(*app);
  for (const auto& box : layout.statics) {
    auto& o = app->CreateObject("Static");
    o.transform().SetPosition(box.position);
    o.AddComponent<engine::BoxCollider>().SetSize(box.size);
  }
  for (const auto& mover : layout.movers) {
    auto& o = app->CreateObject("Mover");
    o.transform().SetPosition(mover.start);
    o.AddComponent<engine::BoxCollider>().SetSize(mover.size);
    o.AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    o.AddComponent<MoverDriver>().plan = mover;
  }
  for (const auto& loose : layout.loose) {
    auto& o = app->CreateObject("Loose");
    o.transform().SetPosition(loose.position);
    if (loose.sphere) {
      o.AddComponent<engine::SphereCollider>();
    } else {
      o.AddComponent<engine::BoxCollider>();
    }
    o.AddComponent<engine::Rigidbody>();
  }
  for (const auto& character : layout.characters) {
    auto& o = app->CreateObject("Character");
    o.transform().SetPosition(character.start);
    o.AddComponent<engine::CapsuleCollider>();
    auto& body = o.AddComponent<engine::Rigidbody>();
    body.SetMass(kCharacterMass);
    body.SetFreezeRotation(true);
    // The driver goes on last because its Awake looks up the Rigidbody. The plan is copied into
    // it, so the app does not need the layout afterwards.
    o.AddComponent<CharacterDriver>().plan = character;
  }
  return app;
}

// The same course with nothing but Bullet: what a game would do by hand every step.
class RawCourse {
 public:
  explicit RawCourse(const bench::CourseLayout& layout) : layout_(layout) {
    world_ = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_,
                                                       &configuration_);
    world_->setGravity(btVector3(0, -9.81f, 0));
    // The engine's world does not refresh the bounds of static objects every step; nor does
    // this one, so the comparison measures the layer and not this setting.
    world_->setForceUpdateAllAabbs(false);
    for (const auto& box : layout.statics) {
      // Bullet takes half extents where the layout and the engine's SetSize use full sizes, so a 4
      // x 1 x 4 tile becomes 2 x 0.5 x 2.
      auto* shape = Keep(std::make_unique<btBoxShape>(Bt(box.size * 0.5f)));
      Add(0.0f, shape, box.position, 0);
    }
    for (const auto& mover : layout.movers) {
      auto* shape = Keep(std::make_unique<btBoxShape>(Bt(mover.size * 0.5f)));
      btRigidBody* body = Add(0.0f, shape, mover.start, 0);
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      // Bullet leaves a sleeping object out of its bounds and kinematic velocity updates. A mover
      // has to stay awake, or bodies would not be pushed properly by it.
      body->setActivationState(DISABLE_DEACTIVATION);
      movers_.push_back(body);
    }
    // One shape serves all loose bodies of its kind, since mass and inertia belong to the body and
    // not to the shape.
    btCollisionShape* sphere = Keep(std::make_unique<btSphereShape>(0.5f));
    btCollisionShape* cube = Keep(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    for (const auto& loose : layout.loose) {
      Add(1.0f, loose.sphere ? sphere : cube, loose.position, 1);
    }
    // Bullet's capsule height leaves out the two caps: 1.0 plus two radii of 0.5 makes a character
    // 2 units tall. The 1.2 ground ray from its centre therefore reaches 0.2 below its feet.
    btCollisionShape* capsule = Keep(std::make_unique<btCapsuleShape>(0.5f, 1.0f));
    for (const auto& character : layout.characters) {
      btRigidBody* body = Add(kCharacterMass, capsule, character.start, 1);
      body->setAngularFactor(btVector3(0, 0, 0));
      // As the engine does for bodies with frozen rotation.
      body->setFlags(body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
      characters_.push_back(body);
    }
    // Step writes the poses by index, so this has to follow the last Add.
    poses_.resize(bodies_.size());
  }
  // The bodies are destroyed before the world because they are declared after it. Taking them out
  // first keeps the world's destructor from walking over freed bodies.
  ~RawCourse() {
    for (auto& body : bodies_) world_->removeRigidBody(body.get());
  }

  btDiscreteDynamicsWorld& world() { return *world_; }

  // Runs one fixed step by hand: forces and ground rays first, against the world as the last step
  // left it, then the movers' new poses, then the simulation, and last a copy of every pose, the
  // way a game would read the results back.
  void Step() {
    // The fixed timeline as the engine counts it: whole ticks times the step, in double.
    float t = static_cast<float>(static_cast<double>(tick_) * engine::Time::kFixedDeltaTime);
    for (size_t i = 0; i < characters_.size(); ++i) {
      btRigidBody* body = characters_[i];
      btVector3 p = body->getWorldTransform().getOrigin();
      Vec3 to = bench::CharacterTarget(layout_.characters[i], t) - Vec3(p.x(), p.y(), p.z());
      to.y = 0;
      if (glm::length(to) > 1e-3f) {
        body->applyCentralForce(Bt(glm::normalize(to) * kDrive));
        // Applying a force does not wake a sleeping body, and a sleeping body is not moved by the
        // simulation.
        body->activate();
      }
      btCollisionWorld::ClosestRayResultCallback ray(p, p - btVector3(0, 1.2f, 0));
      world_->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
      grounded_ += ray.hasHit() ? 1 : 0;
    }
    for (size_t i = 0; i < movers_.size(); ++i) {
      btTransform pose = movers_[i]->getWorldTransform();
      pose.setOrigin(Bt(bench::MoverPosition(layout_.movers[i], t + kDt)));
      movers_[i]->setWorldTransform(pose);
    }
    // With the time passed in equal to the fixed step, Bullet runs exactly one substep and carries
    // no remainder into the next call.
    world_->stepSimulation(kDt, 1, kDt);
    for (size_t i = 0; i < bodies_.size(); ++i) poses_[i] = bodies_[i]->getWorldTransform();
    ++tick_;
  }

 private:
  static btVector3 Bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
  btCollisionShape* Keep(std::unique_ptr<btCollisionShape> shape) {
    shapes_.push_back(std::move(shape));
    return shapes_.back().get();
  }
  // Creates a body and adds it to the world, which does not own it: bodies_ does, and the pointer
  // returned stays valid as that vector grows. Mass 0 makes the body static for Bullet; such
  // callers pass dynamic as 0, which also skips inertia and damping.
  btRigidBody* Add(float mass, btCollisionShape* shape, Vec3 position, int dynamic) {
    btVector3 inertia(0, 0, 0);
    if (dynamic) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setOrigin(Bt(position));
    info.m_friction = 0.6f;
    // The engine's defaults for every body: angular drag 0.05 and its sleeping thresholds.
    info.m_angularDamping =
        dynamic ? 1.0f - std::pow(1.0f / (1.0f + 0.05f * kDt), 1.0f / kDt) : 0.0f;
    info.m_linearSleepingThreshold = 0.1f;
    info.m_angularSleepingThreshold = 0.1f;
    bodies_.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* body = bodies_.back().get();
    world_->addRigidBody(body);
    return body;
  }

  // Held by reference and read in every Step, so the layout must outlive the course.
  const bench::CourseLayout& layout_;
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  // Declared after the solver, broadphase, dispatcher and configuration it points to, so it is
  // destroyed before them.
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  // Entry i belongs to layout_.movers[i], just as characters_ follows layout_.characters; Step
  // depends on this pairing.
  std::vector<btRigidBody*> movers_;
  std::vector<btRigidBody*> characters_;
  std::vector<btTransform> poses_;
  int64_t tick_ = 0;
  int grounded_ = 0;
};

// range(0) fixed steps per frame: 1 is a frame per step (the App's per-frame phases included),
// 8 spreads a frame's Update and LateUpdate passes over eight steps, leaving the fixed step itself.
void BM_CourseStepEngine(benchmark::State& state) {
  auto layout = bench::CourseLayout::Make();
  auto app = BuildEngineCourse(layout);
  app->Tick(kWarmUpSteps);
  const int steps = static_cast<int>(state.range(0));
  engine::ManualClock& clock = *app->manualClock();
  for (auto _ : state) {
    // Advancing by several ticks before a single Frame makes that frame catch up with as many
    // fixed steps.
    clock.Advance(engine::Time::kTickMicros * steps);
    app->Frame();
  }
  state.SetItemsProcessed(state.iterations() * steps);
  // The counters are read after the timed loop and describe the scene as it stands at the end,
  // which lets the two builds be compared there as well.
  auto& world = app->Service<engine::Physics>()->ActiveWorld();
  auto& bullet = engine::PhysicsWorldInternal::Of(world).bullet();
  state.counters["bodies"] = static_cast<double>(world.BodyCount());
  state.counters["manifolds"] = static_cast<double>(bullet.getDispatcher()->getNumManifolds());
  state.counters["awake"] = static_cast<double>(AwakeBodies(bullet));
}

void BM_CourseStepRawBullet(benchmark::State& state) {
  auto layout = bench::CourseLayout::Make();
  RawCourse course(layout);
  // The same warm-up as the engine's, so both time the same stretch of the simulation.
  for (int i = 0; i < kWarmUpSteps; ++i) course.Step();
  const int steps = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < steps; ++i) course.Step();
  }
  state.SetItemsProcessed(state.iterations() * steps);
  state.counters["manifolds"] =
      static_cast<double>(course.world().getDispatcher()->getNumManifolds());
  state.counters["awake"] = static_cast<double>(AwakeBodies(course.world()));
}

// Time per iteration is per frame: divide by the argument for one step (the items rate says
// the same).
BENCHMARK(BM_CourseStepEngine)
    ->Arg(1)
    ->Iterations(480)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
// 60 frames of 8 steps are the same 480 steps as 480 frames of one. With the warm-up a run ends at
// step 580, inside the 600 that main compares.
BENCHMARK(BM_CourseStepEngine)
    ->Arg(8)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CourseStepRawBullet)
    ->Arg(1)
    ->Iterations(480)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CourseStepRawBullet)
    ->Arg(8)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Both builds must simulate the same thing, or the comparison means nothing: step them in
// lockstep and compare every object's position bit for bit.
bool SameSimulation(int steps) {
  auto layout = bench::CourseLayout::Make();
  auto app = BuildEngineCourse(layout);
  RawCourse course(layout);
  auto& ours =
      engine::PhysicsWorldInternal::Of(app->Service<engine::Physics>()->ActiveWorld()).bullet();
  for (int step = 0; step < steps; ++step) {
    app->Tick(1);
    course.Step();
    auto& a = ours.getCollisionObjectArray();
    auto& b = course.world().getCollisionObjectArray();
    // The loop below indexes both arrays with one counter, so they must be equally long.
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
      // An exact comparison without tolerance: even a difference in rounding would grow through
      // the contacts, so the first one is reported with its step and object.
      if (a[i]->getWorldTransform().getOrigin() != b[i]->getWorldTransform().getOrigin()) {
        std::fprintf(stderr, "the two courses part at step %d (object %d)\n", step, i);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kCheckSteps = 600;
  // The check runs before the benchmarks, whatever arguments are given. A mismatch does not stop
  // them but turns the exit code to 1, so a script can reject the numbers.
  bool same = SameSimulation(kCheckSteps);
  std::fprintf(stderr, "engine and raw Bullet courses %s over %d steps\n",
               same ? "agree bit for bit" : "DIFFER", kCheckSteps);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return same ? 0 : 1;
}
