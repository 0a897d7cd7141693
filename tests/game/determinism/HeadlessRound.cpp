/*
 * Plays one map's round in a single in-process peer and boils its state down to a number that two
 * runs can compare. The constructor only prepares the harness from the seed; Start then connects,
 * opens a room, fills the match list with bots and asks for the map's scene. After a successful
 * Start the caller advances the ticks and may read the hash and the counts between them. Game
 * state is reached inside the harness's With call for peer 0, and a failed step leaves its message
 * in error_.
 */
#include "tests/game/determinism/HeadlessRound.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/GameComponents.h"
#include "game/match/MapData.h"
#include "game/match/MatchBackend.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"
#include "tests/game/determinism/StateHash.h"

namespace determinism_testing {
namespace {

constexpr const char* kAppVersion = "round";
constexpr const char* kStartScene = "RoundStart";
// Upper limit for connecting and again for entering the room; at the 50 ticks a second the hash
// test counts with, 10 simulated seconds each.
constexpr int kConnectTicks = 500;

// The round's report has nowhere to go; a refusal at once keeps the run free of real I/O.
class RefusingBackend : public game::MatchBackend {
 public:
  game::BackendReply PostForm(const std::string&, game::FormFields) override {
    return game::BackendReply::Failed("no backend in a determinism run");
  }
};

testing_support::RoomHarness::Options HarnessOptions(uint64_t seed) {
  testing_support::RoomHarness::Options options;
  options.appVersion = kAppVersion;
  options.peers.peers = 1;
  options.peers.baseSeed = seed;
  options.peers.registry = game::MakeGameRegistry();
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    // Registered under the interface type, so code that asks for a MatchBackend gets the refusing
    // one.
    app.AddService<game::MatchBackend>(std::make_unique<RefusingBackend>());
    // The bots' difficulty shapes how the round is played, so another value here can change the
    // golden hashes.
    app.settings().Set(game::SpawnPlayers::kBotDifficultySetting, "hard");
  };
  return options;
}

// Pads to two digits: 1 gives "Bot01" and 20 gives "Bot20". The names of qualified bots go into
// the hash, so their format is part of the golden values.
std::string BotName(int index) {
  return std::string("Bot") + (index < 10 ? "0" : "") + std::to_string(index);
}

}  // namespace

HeadlessRound::HeadlessRound(std::string map, uint64_t seed)
    : map_(std::move(map)), harness_(HarnessOptions(seed)) {}

// Gives null while no match manager exists, so callers have to check.
game::RunTimeManager* HeadlessRound::Match() {
  game::RunTimeManager* match = nullptr;
  harness_.peers().With(0, [&](engine::App&) { match = game::RunTimeManager::Instance(); });
  return match;
}

bool HeadlessRound::Start() {
  if (!harness_.ConnectAll(kConnectTicks)) {
    error_ = "the in-process room relay did not answer";
    return false;
  }
  net::RoomOptions room;
  // The local player only watches: the seats are the bots'.
  room.maxPlayers = static_cast<uint8_t>(kBots + 1);
  harness_.client(0).CreateRoom("round", room);
  // Creating the room takes ticks to complete, so the harness runs until the client is inside or
  // the limit is reached.
  if (!harness_.RunUntil([this] { return harness_.client(0).InRoom(); }, kConnectTicks)) {
    error_ = "the round's room could not be created";
    return false;
  }
  harness_.peers().With(0, [this](engine::App& app) {
    // An empty scene gives the manager and the loading screen somewhere to be created before the
    // map is loaded.
    app.scenes().AddSceneDocument(kStartScene,
                                  nlohmann::json{{"objects", nlohmann::json::array()}});
    app.scenes().LoadSceneImmediately(kStartScene);
    app.Instantiate("RunTimeManager");
    app.Instantiate("LoadingMapScreen");
    auto* match = game::RunTimeManager::Instance();
    if (!match) {
      error_ = "the match state could not be created (template RunTimeManager)";
      return;
    }
    std::optional<game::MapData> map;
    for (auto& record :
         app.resources().LoadAll<game::MapData>(game::RunTimeManager::kMapDataPath)) {
      if (record.mapName == map_) map = std::move(record);
    }
    // The map needs both a data record and a scene of the same name.
    if (!map || !app.scenes().Exists(map_)) {
      error_ = "no map named \"" + map_ + "\" in DATA/Map Data";
      return;
    }
    match->UseMatchList({});
    for (int i = 1; i <= kBots; ++i) match->AddBotName(BotName(i));
    match->targetMap = *map;
    // Taken before the load is requested, so the ticks spent loading count towards TicksSinceLoad.
    loadTick_ = app.time().tick();
    app.scenes().LoadScene(map_);
  });
  // The lambda's returns leave only the lambda, so error_ carries its failures out to here.
  return error_.empty();
}

int64_t HeadlessRound::TicksSinceLoad() {
  // Stays 0 until Start has reached the load, so a loop waiting on it must not be entered after a
  // failed Start.
  return loadTick_ < 0 ? 0 : app().time().tick() - loadTick_;
}

// Copies the state out first, then sorts it and feeds it to the hash. The order and the types of
// the Add calls are part of the result: changing either changes the golden values.
uint64_t HeadlessRound::Hash() {
  struct Character {
    int32_t viewId;
    engine::Vec3 position;
    engine::Quat rotation;
    engine::Vec3 velocity;
    engine::Vec3 angularVelocity;
    bool grounded;
    bool diving;
  };
  std::vector<Character> characters;
  std::vector<std::string> qualified;
  int64_t tick = 0;
  harness_.peers().With(0, [&](engine::App& app) {
    tick = app.time().tick();
    for (auto* movement : app.FindObjectsOfType<game::PlayerMovement>()) {
      // Zeroed first, so a character without a body adds zero velocities and not leftover memory.
      Character c{};
      c.viewId = movement->view() ? movement->view()->ViewId() : -1;
      c.position = movement->transform().position();
      c.rotation = movement->transform().rotation();
      if (auto* body = movement->body()) {
        c.velocity = body->velocity();
        c.angularVelocity = body->angularVelocity();
      }
      c.grounded = movement->grounded;
      c.diving = movement->isDiving;
      characters.push_back(c);
    }
    if (auto* match = game::RunTimeManager::Instance()) qualified = match->qualifiedNames();
  });
  // By network id: the order of the scene's object list is not part of the state.
  std::sort(characters.begin(), characters.end(),
            [](const Character& a, const Character& b) { return a.viewId < b.viewId; });
  StateHash hash;
  hash.Add(tick);
  // The count goes in before the entries, which marks where the characters end and the names
  // begin. The cast picks one overload even where size_t and uint64_t are different types.
  hash.Add(static_cast<uint64_t>(characters.size()));
  for (const Character& c : characters) {
    // Added field by field, so padding bytes in the struct do not reach the hash.
    hash.Add(c.viewId);
    hash.Add(c.position);
    hash.Add(c.rotation);
    hash.Add(c.velocity);
    hash.Add(c.angularVelocity);
    hash.Add(c.grounded);
    hash.Add(c.diving);
  }
  hash.Add(static_cast<uint64_t>(qualified.size()));
  // Left unsorted, unlike the characters: the order of qualifying is part of the state.
  for (const std::string& name : qualified) hash.Add(name);
  return hash.value();
}

int HeadlessRound::Characters() {
  int n = 0;
  harness_.peers().With(0, [&](engine::App& app) {
    n = static_cast<int>(app.FindObjectsOfType<game::PlayerMovement>().size());
  });
  return n;
}

int HeadlessRound::Qualified() {
  game::RunTimeManager* match = Match();
  return match ? static_cast<int>(match->qualifiedNames().size()) : 0;
}

}  // namespace determinism_testing
