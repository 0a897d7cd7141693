#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/SceneManager.h"
#include "engine/http/HttpResponse.h"
#include "game/hud/CanvasGameManager.h"
#include "game/match/GameManager.h"
#include "game/match/MapData.h"
#include "game/match/MatchBackend.h"
#include "game/match/RunTimeManager.h"
#include "tests/support/ContentWithFixture.h"
#include "tests/support/RoomHarness.h"

namespace net {
class NetworkView;
}

namespace match_testing {

// What the scripted backend heard: which peer posted what, in order.
struct Post {
  size_t peer;
  std::string path;
  game::FormFields form;
  double time;  // the poster's simulated time
};

// Answers a post: peer, path, and how many posts this peer made before.
using BackendScript =
    std::function<engine::HttpResponse(size_t peer, const std::string& path, int earlierPosts)>;
engine::HttpResponse Ok(const std::string& body = R"({"success":true,"message":"ok"})");
engine::HttpResponse Status(long status);

// The backend the match flow sees in these tests: replies come from a script, at once.
class ScriptedBackend : public game::MatchBackend {
 public:
  ScriptedBackend(engine::App& app, size_t peer, std::shared_ptr<std::vector<Post>> posts,
                  BackendScript script)
      : app_(app), peer_(peer), posts_(std::move(posts)), script_(std::move(script)) {}
  game::BackendReply PostForm(const std::string& path, game::FormFields fields) override;

 private:
  engine::App& app_;
  size_t peer_;
  std::shared_ptr<std::vector<Post>> posts_;
  BackendScript script_;
  int made_ = 0;
};

struct MatchRoomOptions {
  int peers = 3;
  int names = 20;  // the match list: the room's players, then bots
  // Changes to the test course before it is loaded as "Course".
  std::function<void(nlohmann::json& scene)> patchScene;
  std::function<void(game::MapData& map)> patchMap;
  int64_t latencyMicros = 0;
  uint64_t seed = 1000;   // the first peer's; the others count on from it
  BackendScript backend;  // default: every post succeeds
};

// A room of peers that each hold the match state with the same match list, ready to play the
// test course (tests/fixtures/round: real characters, bots for the names no peer plays), with
// what every peer's round went through recorded.
class MatchRoom {
 public:
  using RoundState = game::GameManager::RoundState;
  static constexpr const char* kCourse = "Course";

  explicit MatchRoom(MatchRoomOptions options = {});

  // Connects, joins, builds the match state and the match list on every peer.
  bool SetUp();
  // Loads the course on the given peers (all when empty).
  void LoadCourse(std::vector<size_t> peers = {});
  game::GameManager* Round(size_t peer);
  // The peer's match HUD, shown or not.
  game::CanvasGameManager* Hud(size_t peer);
  game::RunTimeManager* Match(size_t peer);
  const std::vector<RoundState>& States(size_t peer) const { return states_[peer]; }
  // Simulated time at which a peer entered a state; negative when it did not.
  double TimeOf(size_t peer, RoundState state) const;
  bool AllIn(RoundState state);
  // The peer's round controller exists and is in this state.
  bool In(size_t peer, RoundState state);
  bool RunUntilAll(RoundState state, int maxTicks);
  bool RunUntilScene(const std::string& scene, int maxTicks, std::vector<size_t> peers = {});
  std::string Scene(size_t peer) { return h.app(peer).scenes().activeSceneName(); }
  double Now(size_t peer) { return h.app(peer).time().time(); }
  std::string Nickname(size_t peer) { return h.client(peer).Nickname(); }
  // Runs code as peer i (its App current), as its frame code would.
  void As(size_t peer, const std::function<void()>& body);
  std::vector<std::string> Names() const { return names_; }
  // The k-th bot of the match list (from 0), as the master drew it from the bot name list.
  std::string Bot(size_t k) const { return names_.at(h.size() + k); }
  std::vector<size_t> AllPeers() const;

  // Declared before the harness, whose peers are handed them while it is built.
  testing_support::ContentWithFixture content{"round"};
  std::shared_ptr<std::vector<Post>> posts = std::make_shared<std::vector<Post>>();
  testing_support::RoomHarness h;

 private:
  void Record(size_t peer);

  MatchRoomOptions options_;
  std::vector<std::string> names_;
  std::vector<std::vector<RoundState>> states_;
  std::vector<std::vector<double>> stateTimes_;
  game::MapData map_;
};

// The object entry named `object` in a scene document.
nlohmann::json& SceneObject(nlohmann::json& scene, const std::string& object);
// The fields of component `type` on that object.
nlohmann::json& ComponentFields(nlohmann::json& scene, const std::string& object,
                                const std::string& type);

// Bots that never set off for the finish of the test course: a test decides who qualifies.
void StandStill(nlohmann::json& scene);
// The character whose name tag reads `name`, or none.
engine::GameObject* CharacterOf(engine::App& app, const std::string& name);

// The view id of the character whose name tag reads `name` on that peer, 0 when none.
int32_t IdOf(engine::App& app, const std::string& name);
net::NetworkView& FinishView(engine::App& app);
// The peer that owns a character: its player's own peer, the master for the bots.
size_t OwnerOf(MatchRoom& room, const std::string& name);
// As each character's owner would at the finish line, in this order on every peer.
void Qualify(MatchRoom& room, const std::vector<std::string>& names);

testing_support::RoomHarness::Options RoomOptions(const MatchRoomOptions& options);

MatchRoomOptions Options(int peers, int names = 20,
                         std::function<void(nlohmann::json& scene)> patchScene = {},
                         std::function<void(game::MapData& map)> patchMap = {});

}  // namespace match_testing
