/*
 * Runs several game peers in one process and drives them through a match on a test course, with
 * the backend played by a script. The constructor registers the services and the patched course
 * for each peer, SetUp connects them, joins them to one room and gives each its target map, and
 * LoadCourse starts the round. Listeners keep a phase history per peer, which TimeOf reads, while
 * the RunUntil calls advance the harness until a condition holds. The free functions at the end
 * edit scene documents and act on characters by name.
 */
#include "tests/game/match/MatchRoom.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/GameComponents.h"
#include "game/player/NameTag.h"
#include "game/round/Round.h"
#include "net/view/NetworkView.h"

namespace match_testing {

using nlohmann::json;

engine::HttpResponse Ok(const std::string& body) {
  engine::HttpResponse response;
  response.status = 200;
  response.body = body;
  return response;
}

// A reply with a failing body and a matching error line: Status(500) gives the error "HTTP/1.1 500
// scripted". Ok leaves the error field at its default.
engine::HttpResponse Status(long status) {
  engine::HttpResponse response;
  response.status = status;
  response.body = R"({"success":false,"message":"scripted"})";
  response.error = "HTTP/1.1 " + std::to_string(status) + " scripted";
  return response;
}

// The post is logged before the script runs, so a script that reads the log finds its own call
// there. The script receives the number of calls made earlier on this backend, 0 for the first,
// and the reply is already complete when it is returned. Without a script the answer is Ok().
game::BackendReply ScriptedBackend::PostForm(const std::string& path, game::FormFields fields) {
  posts_->push_back({peer_, path, fields, app_.time().time()});
  game::BackendReply reply;
  reply.Complete(script_ ? script_(peer_, path, made_) : Ok());
  ++made_;
  return reply;
}

// Searches the top level of the document, not children, and returns a reference into it, so edits
// change the scene itself. Adding or removing entries in "objects" can invalidate that reference.
json& SceneObject(json& scene, const std::string& object) {
  for (auto& entry : scene["objects"]) {
    if (entry.value("name", "") == object) return entry;
  }
  throw std::runtime_error("no object " + object + " in the scene");
}

// The first component of the type wins. If it has no "fields" yet, the lookup inserts a null
// value, which the caller can then fill.
json& ComponentFields(json& scene, const std::string& object, const std::string& type) {
  for (auto& component : SceneObject(scene, object)["components"]) {
    if (component["type"] == type) return component["fields"];
  }
  throw std::runtime_error("no component " + type + " on " + object);
}

namespace {

// A missing file surfaces as a parse exception, since the stream then yields no input.
json ReadCourse(const std::filesystem::path& content) {
  std::ifstream in(content / "scenes" / "TestCourse.json");
  return json::parse(in);
}

}  // namespace

// Sets just these four; latency, seed and backend script keep their defaults unless the caller
// changes them afterwards.
MatchRoomOptions Options(int peers, int names, std::function<void(json& scene)> patchScene,
                         std::function<void(game::MapData& map)> patchMap) {
  MatchRoomOptions options;
  options.peers = peers;
  options.names = names;
  options.patchScene = std::move(patchScene);
  options.patchMap = std::move(patchMap);
  return options;
}

testing_support::RoomHarness::Options RoomOptions(const MatchRoomOptions& options) {
  testing_support::RoomHarness::Options room;
  room.peers.peers = options.peers;
  room.peers.registry = game::MakeGameRegistry();
  // The variable's presence is what counts, so even an empty value turns logging on.
  room.peers.logToConsole = std::getenv("PARTYRUN_TEST_LOG") != nullptr;
  room.link.latencyMicros = options.latencyMicros;
  room.peers.baseSeed = options.seed;
  return room;
}

// Members initialise in declaration order: content and posts must be declared before h, whose
// initialiser reads them, and options_ after h, because it moves from the options that initialiser
// uses. The listeners below hold this pointer, so the room must stay at its address while they can
// fire.
MatchRoom::MatchRoom(MatchRoomOptions options)
    : h([&] {
        auto room = RoomOptions(options);
        room.peers.dataDir = content.path();
        json course = ReadCourse(content.path());
        if (options.patchScene) options.patchScene(course);
        auto script = options.backend;
        auto posts = this->posts;
        // Captured by value because these locals end with the initialiser. Every peer gets the
        // same patched course and the same posts pointer, so calls from all peers land in one log,
        // told apart by peer index.
        room.peers.setUp = [course, script, posts](engine::App& app, int index) {
          app.AddService(std::make_unique<engine::Physics>(app));
          engine::Input::Of(app);
          // Registered as the interface, which is what the match flow looks up.
          app.AddService<game::MatchBackend>(
              std::make_unique<ScriptedBackend>(app, static_cast<size_t>(index), posts, script));
          app.scenes().AddSceneDocument("Start", json{{"objects", json::array()}});
          app.scenes().AddSceneDocument(kCourse, course);
        };
        return room;
      }()),
      options_(std::move(options)) {
  states_.resize(h.size());
  stateTimes_.resize(h.size());
  for (size_t i = 0; i < h.size(); ++i) {
    h.app(i).scenes().sceneLoaded.AddListener([this, i](engine::Scene&) { Record(i); });
    // The App's round announces every phase, from the scene's round controller on.
    game::Round::Of(h.app(i)).phaseChanged.AddListener([this, i](RoundState state) {
      // Phases announced while the peer has no GameManager are not part of a course run and are
      // left out.
      if (!Round(i)) return;
      states_[i].push_back(state);
      stateTimes_[i].push_back(h.app(i).time().time());
    });
  }
}

std::vector<size_t> MatchRoom::AllPeers() const {
  std::vector<size_t> all;
  for (size_t i = 0; i < h.size(); ++i) all.push_back(i);
  return all;
}

void MatchRoom::As(size_t peer, const std::function<void()>& body) {
  h.peers().With(peer, [&](engine::App&) { body(); });
}

// The order matters: the match object must exist before the room is joined, and the name lists
// must be full before they are copied. Returns false if connecting, joining or filling the lists
// does not succeed within its limit, or if no map record is found.
bool MatchRoom::SetUp() {
  for (size_t i = 0; i < h.size(); ++i) {
    As(i, [&] {
      h.app(i).scenes().LoadSceneImmediately("Start");
      h.app(i).Instantiate("RunTimeManager");
      h.app(i).Instantiate("LoadingMapScreen");
    });
  }
  // The room has a seat per name of the match list; the master fills the empty ones with bots
  // from the fixture's bot name list (Bot1, Bot2, ...).
  if (!h.ConnectAll() || !h.JoinAll("match", 500, options_.names)) return false;
  for (size_t i = 0; i < h.size(); ++i) As(i, [&] { Match(i)->UpdateMaxPlayers(); });
  auto listed = [&] {
    for (size_t i = 0; i < h.size(); ++i) {
      if (static_cast<int>(Match(i)->currentNames().size()) != options_.names) return false;
    }
    return true;
  };
  if (!h.RunUntil(listed, 500)) return false;
  for (size_t i = 0; i < h.size(); ++i) {
    As(i, [&] {
      auto* match = Match(i);
      // The test map stays out of the played catalogue, so its record is read directly.
      auto records =
          h.app(i).resources().LoadAll<game::MapData>(game::RunTimeManager::kMapDataPath);
      auto record = std::find_if(records.begin(), records.end(),
                                 [](const game::MapData& m) { return m.mapName == "TestCourse"; });
      // Leaving here keeps names_ empty, which makes the final check fail.
      if (record == records.end()) return;
      map_ = *record;
      // Renamed to the scene name the constructor registered, so that the match refers to the
      // patched course. This comes before patchMap, which sees the new name and may still change
      // it. The patch runs once per peer, each time on a fresh copy of the record.
      map_.mapName = kCourse;
      if (options_.patchMap) options_.patchMap(map_);
      match->targetMap = map_;
      names_ = match->currentNames();
    });
  }
  return !names_.empty() && Match(0)->targetMap.has_value();
}

void MatchRoom::LoadCourse(std::vector<size_t> peers) {
  if (peers.empty()) peers = AllPeers();
  for (size_t i : peers) As(i, [&] { h.app(i).scenes().LoadScene(kCourse); });
}

game::GameManager* MatchRoom::Round(size_t peer) {
  return h.app(peer).FindObjectOfType<game::GameManager>();
}

game::CanvasGameManager* MatchRoom::Hud(size_t peer) {
  engine::GameObject* canvas = h.app(peer).Find("Canvas");
  return canvas ? canvas->GetComponentInChildren<game::CanvasGameManager>(true) : nullptr;
}

game::RunTimeManager* MatchRoom::Match(size_t peer) {
  game::RunTimeManager* found = nullptr;
  // Instance() takes no app argument, so it is asked inside With to get this peer's object.
  h.peers().With(peer, [&](engine::App&) { found = game::RunTimeManager::Instance(); });
  return found;
}

// Starts a new history when a scene with a round loads, with the phase it is already in as first
// entry. A scene without a round returns early, so the last course's history stays readable after
// it is left.
void MatchRoom::Record(size_t peer) {
  auto* round = Round(peer);
  if (!round) return;
  states_[peer].clear();
  stateTimes_[peer].clear();
  states_[peer].push_back(round->state());
  stateTimes_[peer].push_back(h.app(peer).time().time());
}

// Gives the first entry into the phase on that peer's own clock, or -1 if it was not recorded
// since the last course load.
double MatchRoom::TimeOf(size_t peer, RoundState state) const {
  for (size_t k = 0; k < states_[peer].size(); ++k) {
    if (states_[peer][k] == state) return stateTimes_[peer][k];
  }
  return -1.0;
}

bool MatchRoom::In(size_t peer, RoundState state) {
  auto* round = Round(peer);
  return round && round->state() == state;
}

bool MatchRoom::AllIn(RoundState state) {
  for (size_t i = 0; i < h.size(); ++i) {
    auto* round = Round(i);
    if (!round || round->state() != state) return false;
  }
  return true;
}

// All peers must be in the phase at the same check. A phase that one peer leaves before another
// enters it is not seen; the recorded histories still show it.
bool MatchRoom::RunUntilAll(RoundState state, int maxTicks) {
  return h.RunUntil([&] { return AllIn(state); }, maxTicks);
}

bool MatchRoom::RunUntilScene(const std::string& scene, int maxTicks, std::vector<size_t> peers) {
  if (peers.empty()) peers = AllPeers();
  return h.RunUntil(
      [&] {
        for (size_t i : peers) {
          // The name alone is not enough: a peer still loading does not count as arrived. An empty
          // peer list means all peers.
          if (h.app(i).scenes().loading() || Scene(i) != scene) return false;
        }
        return true;
      },
      maxTicks);
}

// Works on the document, so it has to run before the scene is registered, for instance as
// patchScene. Throws if the scene has no top-level "Points" object.
void StandStill(nlohmann::json& scene) {
  // A bot without a point to head for stays where it was placed.
  for (auto& child : SceneObject(scene, "Points")["children"]) child.erase("tag");
}

// Matches the name tag's text, so a character is found only once its tag shows the name.
engine::GameObject* CharacterOf(engine::App& app, const std::string& name) {
  for (auto* tag : app.FindObjectsOfType<game::NameTag>()) {
    if (tag->text == name) return &tag->gameObject();
  }
  return nullptr;
}

// Returns 0 when this peer has no character of that name.
int32_t IdOf(engine::App& app, const std::string& name) {
  auto* character = CharacterOf(app, name);
  return character ? character->GetComponent<net::NetworkView>()->ViewId() : 0;
}

// The loaded scene must hold a "Finish" object with a NetworkView; neither lookup is checked.
net::NetworkView& FinishView(engine::App& app) {
  return *app.Find("Finish")->GetComponent<net::NetworkView>();
}

// The peer that owns a character: its player's own peer, the master for the bots.
size_t OwnerOf(MatchRoom& room, const std::string& name) {
  for (size_t i = 0; i < room.h.size(); ++i) {
    auto* character = CharacterOf(room.h.app(i), name);
    if (character && character->GetComponent<net::NetworkView>()->IsMine()) return i;
  }
  return 0;
}

// As each character's owner would at the finish line. Calls of one owner go out in one frame;
// before another owner's, every peer has heard the earlier ones, so all hear them in this order.
void Qualify(MatchRoom& room, const std::vector<std::string>& names) {
  // The stamp rises before each call, so the names carry 2000, 3000, 4000 and so on in list order,
  // whoever sends them.
  int64_t stamp = 1000;
  size_t i = 0;
  auto everywhere = [&room](const std::string& last) {
    room.h.RunUntil(
        [&] {
          for (size_t peer = 0; peer < room.h.size(); ++peer) {
            const auto& listed = room.Match(peer)->qualifiedNames();
            if (std::find(listed.begin(), listed.end(), last) == listed.end()) return false;
          }
          return true;
        },
        20);
  };
  while (i < names.size()) {
    // With A and B owned by peer 1 and C by peer 0, the first pass sends A and B together, then
    // the second waits until every peer lists B before sending C.
    if (i > 0) everywhere(names[i - 1]);
    size_t owner = OwnerOf(room, names[i]);
    room.As(owner, [&] {
      auto& app = room.h.app(owner);
      // The inner loop advances the shared index, so the outer loop resumes at the first name with
      // a different owner.
      for (; i < names.size() && OwnerOf(room, names[i]) == owner; ++i) {
        FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, names[i], IdOf(app, names[i]),
                            stamp += 1000);
      }
    });
  }
  // The round's end carries the master's lists: the last entries must have reached it.
  if (!names.empty()) everywhere(names.back());
}

}  // namespace match_testing
