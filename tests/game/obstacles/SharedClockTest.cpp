#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/match/GameManager.h"
#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/Pendulum.h"
#include "game/obstacles/RotatingPlatform.h"
#include "game/player/PlayerMovement.h"
#include "tests/game/match/MatchRoom.h"

namespace game::testing {
namespace {

using engine::Vec3;
using match_testing::MatchRoom;
using nlohmann::json;
using State = game::GameManager::RoundState;

// Three pieces high above the test course's ground: a plank hung from a swinging pivot, a
// turntable and a platform that shuttles along the course.
void AddPieces(json& scene) {
  match_testing::StandStill(scene);
  // Nobody reaches the finish by sliding off a piece during the test.
  match_testing::SceneObject(scene, "Finish")["position"] = {0, -40, 0};
  auto kinematic = json{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}};
  scene["objects"].push_back(json::parse(R"({"name": "Swing", "position": [-10, 14, 20],
    "components": [{"type": "Pendulum", "fields": {"swingSpeed": 1, "swingAngle": 10}},
                   {"type": "CarryRigidBodies"}],
    "children": [{"name": "Plank", "position": [0, -8, 0],
                  "components": [{"type": "BoxCollider", "fields": {"size": [5, 0.5, 5]}}]}]})"));
  scene["objects"].push_back(json::parse(R"({"name": "Turntable", "position": [0, 6, 20],
    "components": [{"type": "BoxCollider", "fields": {"size": [8, 0.5, 8]}},
                   {"type": "RotatingPlatform", "fields": {"rotationSpeed": 30}}]})"));
  scene["objects"].push_back(json::parse(R"({"name": "Shuttle", "position": [10, 6, 15],
    "components": [{"type": "BoxCollider", "fields": {"size": [5, 0.5, 5]}},
                   {"type": "MovingPlatform", "fields": {"targetPoints": [[10, 6, 25], [10, 6, 15]],
                                                         "moveSpeed": 1.5, "delayAfterReach": 1}}]})"));
  for (auto& object : scene["objects"]) {
    std::string name = object.value("name", "");
    if (name != "Swing" && name != "Turntable" && name != "Shuttle") continue;
    object["components"].insert(object["components"].begin(), kinematic);
  }
}

const std::vector<std::string> kPieces = {"Swing", "Turntable", "Shuttle"};

struct Pose {
  Vec3 position;
  engine::Quat rotation;
};

Pose PoseOf(engine::App& app, const std::string& name) {
  const engine::Transform& t = app.Find(name)->transform();
  return {t.position(), t.rotation()};
}

// The top of a piece where a character stands, at the piece's centre.
Vec3 TopOf(engine::App& app, const std::string& piece) {
  if (piece == "Swing") return app.Find("Swing/Plank")->transform().position() + Vec3(0, 1.3f, 0);
  return app.Find(piece)->transform().position() + Vec3(0, 1.3f, 0);
}

class SharedClockTest : public ::testing::Test {
 protected:
  SharedClockTest() : room_(RoomWithPieces()) {}

  static match_testing::MatchRoomOptions RoomWithPieces() {
    auto options = match_testing::Options(2, 3, AddPieces);
    options.latencyMicros = 30'000;
    return options;
  }

  MatchRoom room_;
};

// Peer 1 hears the master's start of the countdown half a second late (its messages held), so
// its own countdown ends half a second after the master's. Its pieces still stand where the
// master's stand at the same server time, and so do the characters standing on them.
TEST_F(SharedClockTest, CharactersOnASwingATurntableAndAShuttleAreAtTheSamePlaceOnBothPeers) {
  ASSERT_TRUE(room_.SetUp());
  room_.LoadCourse();
  ASSERT_TRUE(room_.RunUntilAll(State::WaitingReady, 60 * 50));
  room_.h.client(1).SetDeliveryPaused(true);
  ASSERT_TRUE(room_.h.RunUntil([&] { return room_.In(0, State::Countdown); }, 20 * 50));
  room_.h.Tick(25);
  room_.h.client(1).SetDeliveryPaused(false);
  ASSERT_TRUE(room_.RunUntilAll(State::Running, 20 * 50));
  double lag = room_.TimeOf(1, State::Running) - room_.TimeOf(0, State::Running);
  EXPECT_GT(lag, 0.4) << "peer 1 was meant to start late";

  // Each owner puts its character on a piece: the players their own, the master its bot.
  struct Rider {
    std::string name;
    size_t owner;
    std::string piece;
  };
  std::vector<Rider> riders = {{room_.Nickname(0), 0, "Swing"},
                               {room_.Nickname(1), 1, "Turntable"},
                               {room_.Bot(0), 0, "Shuttle"}};
  for (const Rider& r : riders) {
    room_.As(r.owner, [&] {
      engine::App& app = room_.h.app(r.owner);
      engine::GameObject* character = match_testing::CharacterOf(app, r.name);
      ASSERT_NE(character, nullptr) << r.name;
      Vec3 top = TopOf(app, r.piece);
      character->transform().SetPosition(top);
      auto* body = character->GetComponent<engine::Rigidbody>();
      body->SetPosition(top);
      body->SetVelocity(Vec3(0.0f));
    });
  }
  room_.h.Tick(50);
  // Looked up once: a character lying limp hides its name tag.
  std::vector<std::array<engine::Ref<engine::GameObject>, 2>> copies;
  for (const Rider& r : riders) {
    std::array<engine::Ref<engine::GameObject>, 2> both;
    for (size_t peer = 0; peer < 2; ++peer) {
      engine::GameObject* found = match_testing::CharacterOf(room_.h.app(peer), r.name);
      ASSERT_NE(found, nullptr) << r.name << " on peer " << peer;
      both[peer] = found->ref();
    }
    copies.push_back(both);
  }

  float worstPiece = 0.0f, worstTurn = 0.0f, worstRider = 0.0f;
  for (int tick = 0; tick < 10 * 50; ++tick) {
    room_.h.Tick(1);
    ASSERT_TRUE(room_.In(0, State::Running) && room_.In(1, State::Running))
        << "the round left its run at tick " << tick << " on " << room_.Scene(0) << " / "
        << room_.Scene(1) << ", peer 0 state " << static_cast<int>(room_.States(0).back());
    for (const std::string& piece : kPieces) {
      Pose a = PoseOf(room_.h.app(0), piece);
      Pose b = PoseOf(room_.h.app(1), piece);
      worstPiece = std::max(worstPiece, glm::length(a.position - b.position));
      worstTurn = std::max(worstTurn, engine::Angle(a.rotation, b.rotation));
    }
    for (size_t k = 0; k < riders.size(); ++k) {
      engine::GameObject* onMaster = copies[k][0].Get();
      engine::GameObject* onOther = copies[k][1].Get();
      ASSERT_TRUE(onMaster && onOther) << riders[k].name << " went at tick " << tick;
      Vec3 a = onMaster->transform().position();
      Vec3 b = onOther->transform().position();
      worstRider = std::max(worstRider, glm::length(a - b));
    }
  }
  // The two peers' ticks meet the server's clock at different fractions of a tick.
  EXPECT_LT(worstPiece, 0.05f);
  EXPECT_LT(worstTurn, 1.0f);
  // The copy of a character on the other peer follows its owner's stream, a little behind.
  EXPECT_LT(worstRider, 0.5f);
  for (size_t k = 0; k < riders.size(); ++k) {
    const Rider& r = riders[k];
    Vec3 at = copies[k][r.owner]->transform().position();
    Vec3 piece = r.piece == "Swing"
                     ? room_.h.app(r.owner).Find("Swing/Plank")->transform().position()
                     : room_.h.app(r.owner).Find(r.piece)->transform().position();
    EXPECT_LT(glm::length(Vec3(at.x - piece.x, 0, at.z - piece.z)), 3.0f)
        << r.name << " is no longer on the " << r.piece;
    EXPECT_GT(at.y, piece.y) << r.name << " fell off the " << r.piece;
  }
}

}  // namespace
}  // namespace game::testing
