/*
 * Puts the round's characters on the course. Start has each qualified peer spawn its own character
 * at a random place and the master client spawn the bots, with buffered calls through `view_`
 * carrying names and counts to the peers. Update waits until there are as many characters as the
 * match has names, lets the master hand out spawn points and raises spawnComplete. Calls about one
 * character pass through WhenSpawned, which acts at once or waits for it to appear. `botNames` has
 * to lose the real players before bot indexes are looked up in it.
 */
#include "game/course/CourseSpawner.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/match/RunTimeManager.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {
namespace {

// Half the side of the square around the origin where characters first appear: x and z each fall
// between -10 and 10.
constexpr float kSpawnSpread = 10.0f;
// How long a call about a character that is not there yet is kept before it is dropped with a
// warning.
constexpr double kCharacterWaitSeconds = 10.0;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The difficulty named by a setting; the template's own when the setting is empty or unknown.
BotController::BotDificulty DifficultyNamed(const std::string& name,
                                            BotController::BotDificulty fallback) {
  // The comparison is exact, so "Hard" with a capital counts as unknown and yields the fallback.
  if (name == "hard") return BotController::BotDificulty::Hard;
  if (name == "medium") return BotController::BotDificulty::Medium;
  if (name == "easy") return BotController::BotDificulty::Easy;
  return fallback;
}

// The round controller and the finish line know a character by its name tag. Character
// templates without one get it here, on every peer, from the nickname the owner spawned it with.
NameTag& NameTagOf(engine::GameObject& character) {
  if (auto* tag = character.GetComponent<NameTag>()) return *tag;
  return character.AddComponent<NameTag>();
}

// A player's character remembers whose it is, so that when the player leaves, the master's copy
// notices the new owner and runs on as a bot. Bots are named without it.
void RememberPlayer(engine::GameObject& character) {
  auto* movement = character.GetComponent<PlayerMovement>();
  const std::string& name = NameTagOf(character).text;
  // Update calls this each frame until the spawn is complete, so a name that arrives late is still
  // picked up. Once prevName is filled it is left alone, even if the tag's text changes
  // afterwards.
  if (movement && !movement->isBot && movement->prevName.empty() && !name.empty()) {
    movement->prevName = name;
  }
}

}  // namespace

void to_json(nlohmann::json& j, const SpawnPoint& point) {
  j = nlohmann::json{{"position", point.position}, {"rotation", point.rotation}};
}

// Both keys are optional. The point is reset first, so a missing key gives the default and not
// whatever `point` held before.
void from_json(const nlohmann::json& j, SpawnPoint& point) {
  point = SpawnPoint{};
  if (j.contains("position")) j.at("position").get_to(point.position);
  if (j.contains("rotation")) j.at("rotation").get_to(point.rotation);
}

// The strings registered here must match those passed to RPC elsewhere in this class. Without a
// view nothing is registered, and Start and Update check `view_` and do nothing.
void CourseSpawner::Awake() {
  if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  view_ = GetComponent<net::NetworkView>();
  if (!view_) {
    app().log().Error("CourseSpawner on \"" + gameObject().name() +
                      "\" has no NetworkView: nobody will be spawned");
    return;
  }
  view_->RegisterRpc("RealPlayerNotQualified", *this,
                     &CourseSpawner::ReceiveRealPlayerNotQualified);
  view_->RegisterRpc("AddPlayerCount", *this, &CourseSpawner::AddPlayerCount);
  view_->RegisterRpc("AddBotNames", *this, &CourseSpawner::ReceiveAddBotNames);
  view_->RegisterRpc("SetBotName", *this, &CourseSpawner::ReceiveSetBotName);
  view_->RegisterRpc("SetPlayerSpawn", *this, &CourseSpawner::ReceiveSetPlayerSpawn);
}

std::string CourseSpawner::TemplateName() const {
  return useCustomActors ? PATH_CUSTOM_PREFAB : playerPrefab;
}

// Decides from the match's list of names whether this peer plays or watches. The count is reset
// before this peer announces its own character, and the bot list starts as the full list of names,
// from which AddBotNames later takes the real players.
void CourseSpawner::Start() {
  auto* match = match_.Get();
  if (!match || !view_) return;
  match->ResetRoomPlayerCount();
  if (match->includeBots) botNames = match->currentNames();
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().IsConnectedAndReady() || !network->client().InRoom()) return;
  auto& client = network->client();
  if (!Contains(match->currentNames(), client.Nickname())) {
    // Eliminated earlier: this peer watches the round.
    view_->RPC("RealPlayerNotQualified", net::RpcMode::AllBuffered);
    // An eliminated master still has to provide the bots, since other peers do not spawn them.
    if (client.IsMasterClient()) SpawnTheBots();
    return;
  }
  engine::GameObject* own = SpawnCharacter(client.Nickname());
  if (client.IsMasterClient()) SpawnTheBots();
  // A character that could not be spawned is not counted.
  if (own) view_->RPC("AddPlayerCount", net::RpcMode::AllBuffered);
}

// Spawns the template for this peer and returns null, after logging, when that fails. The network
// service is used without a check: callers must have made sure it exists, as Start does before it
// spawns anything. An empty nickname, used for bots, leaves the instantiation data empty.
engine::GameObject* CourseSpawner::SpawnCharacter(const std::string& nickname) {
  auto* network = app().Service<net::NetworkService>();
  engine::Vec3 at(app().random().Range(-kSpawnSpread, kSpawnSpread), 0.0f,
                  app().random().Range(-kSpawnSpread, kSpawnSpread));
  // The name tag reads the nickname from the instantiation data on every peer; bots get theirs
  // from SetBotName.
  net::ValueList data;
  if (!nickname.empty()) data.emplace_back(nickname);
  engine::GameObject* character =
      network->Instantiate(TemplateName(), at, engine::QuatIdentity(), std::move(data));
  if (!character) {
    app().log().Error("CourseSpawner: the character template \"" + TemplateName() +
                      "\" could not be spawned");
  }
  return character;
}

// Runs at most once per spawner, guarded by `spawnBots`. The names are pruned first, because the
// loop makes one bot for each name left and sends the bot's position in that list as its index.
void CourseSpawner::SpawnTheBots() {
  auto* match = match_.Get();
  if (spawnBots || !match || !match->includeBots) return;
  spawnBots = true;
  view_->RPC("AddBotNames", net::RpcMode::AllBuffered);
  // A round run picks the difficulty for every bot; otherwise the template's stands.
  std::string difficulty = app().settings().GetString(kBotDifficultySetting);
  for (size_t i = 0; i < botNames.size(); ++i) {
    engine::GameObject* bot = SpawnCharacter("");
    // If one bot cannot be created the rest are not tried, as they use the same template.
    if (!bot) return;
    auto* view = bot->GetComponent<net::NetworkView>();
    // A bot without a view has no id to send, so it is neither counted nor named.
    if (!view) continue;
    if (auto* movement = bot->GetComponent<PlayerMovement>()) {
      movement->botDificulty = DifficultyNamed(difficulty, movement->botDificulty);
    }
    view_->RPC("AddPlayerCount", net::RpcMode::AllBuffered);
    view_->RPC("SetBotName", net::RpcMode::AllBuffered, view->ViewId(), static_cast<int>(i));
  }
}

// Guards the calls that the master alone may make. With no service or outside a room there is no
// master to compare with, so the call is let through.
bool CourseSpawner::FromMaster(const net::RPCInfo& info, const char* operation) const {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  // The relay's stamp, not the current master: a later joiner replays buffered calls that the
  // master of that moment sent, possibly before a hand-over.
  if (info.senderWasMaster) return true;
  app().log().Warning(std::string(operation) + " from actor " + std::to_string(info.sender) +
                      ", who is not the master client, ignored");
  return false;
}

void CourseSpawner::ReceiveRealPlayerNotQualified(const net::RPCInfo&) {
  RealPlayerNotQualified();
}

// Runs once on a peer for each eliminated player's call, so the field is a tally of watching
// players.
void CourseSpawner::RealPlayerNotQualified() {
  ++realPlayerNotQualified;
}

// Has no FromMaster check, because every playing peer sends it for its own character, besides the
// master's calls for the bots.
void CourseSpawner::AddPlayerCount() {
  if (auto* match = match_.Get()) match->CountRoomPlayer();
}

void CourseSpawner::ReceiveAddBotNames(const net::RPCInfo& info) {
  if (FromMaster(info, "AddBotNames")) AddBotNames();
}

// Takes the players in the room out of the bot list. With names A, B, C, D and players A and C
// present, B and D remain, so index 0 means B and index 1 means D. Running it again with the same
// players changes nothing.
void CourseSpawner::AddBotNames() {
  auto* network = app().Service<net::NetworkService>();
  if (!network) return;
  for (const auto& player : network->client().PlayerList()) {
    std::erase(botNames, player.nickname);
  }
}

void CourseSpawner::ReceiveSetBotName(int botId, int index, const net::RPCInfo& info) {
  if (FromMaster(info, "SetBotName")) SetBotName(botId, index);
}

// Names the bot with network id `botId` after entry `index` of this peer's own `botNames`, then
// sets it up as a bot. An index outside the list is logged and ignored.
void CourseSpawner::SetBotName(int botId, int index) {
  if (index < 0 || static_cast<size_t>(index) >= botNames.size()) {
    app().log().Warning("SetBotName with index " + std::to_string(index) + " for " +
                        std::to_string(botNames.size()) + " bot names, ignored");
    return;
  }
  // Copied now, because the character may appear seconds later and the list could have changed by
  // then.
  std::string name = botNames[static_cast<size_t>(index)];
  WhenSpawned(botId, "SetBotName", [this, name](engine::GameObject& bot) {
    if (useCustomActors) bot.SetName("BOT");
    // Name and bot set-up happen in one call, so RememberPlayer cannot run in between and see a
    // named character that is not yet a bot.
    NameTagOf(bot).text = name;
    if (auto* movement = bot.GetComponent<PlayerMovement>()) {
      BotController::SetUpBot(*movement, true);
    }
  });
}

// Returns null both when there is no network service and when no view has this id; WhenSpawned
// treats the two alike and waits.
engine::GameObject* CourseSpawner::FindCharacter(int id) const {
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* view = network ? network->FindView(id) : nullptr;
  return view ? &view->gameObject() : nullptr;
}

// `apply` may run before this returns or up to kCharacterWaitSeconds later, so it must own copies
// of the data it uses and not refer to the caller's locals.
void CourseSpawner::WhenSpawned(int id, const char* operation,
                                std::function<void(engine::GameObject&)> apply) {
  if (engine::GameObject* character = FindCharacter(id)) {
    apply(*character);
    return;
  }
  StartRoutine(AwaitCharacter(id, operation, std::move(apply)));
}

// A peer that joins later receives the buffered calls about a character before the character
// itself may be built.
engine::Routine CourseSpawner::AwaitCharacter(int id, std::string operation,
                                              std::function<void(engine::GameObject&)> apply) {
  // The deadline is in the App's time: a call taken at 42 s gives up after 52 s.
  double deadline = app().time().time() + kCharacterWaitSeconds;
  // A frame-by-frame loop rather than Until: g++ 12 destroys the predicate held by the awaited
  // temporary a second time when the routine is stopped during the wait.
  while (!FindCharacter(id) && app().time().time() <= deadline) co_await engine::NextFrame();
  // Looked up again, since the loop ends either because the character came or because time ran
  // out.
  engine::GameObject* character = FindCharacter(id);
  if (!character) {
    app().log().Warning(operation + " for unknown object " + std::to_string(id) + ", ignored");
    co_return;
  }
  apply(*character);
}

// Does its work until the first frame with the full number of characters, then `start` ends it.
// Each peer in the room goes through this for itself, so spawnComplete is raised locally and not
// by a network call.
void CourseSpawner::Update() {
  if (start || !view_) return;
  auto* match = match_.Get();
  auto* network = app().Service<net::NetworkService>();
  if (!match || !network || !network->client().InRoom()) return;
  auto characters = app().FindObjectsWithTag("Player");
  for (auto* character : characters) RememberPlayer(*character);
  // The numbers must be equal: with 8 names and 7 characters the course keeps waiting.
  if (characters.size() != match->currentNames().size()) return;
  // Only the master assigns; FromMaster would reject the same call from another peer.
  if (network->client().IsMasterClient()) AssignSpawnPoints();
  app().log().Warning("CourseSpawner: all " + std::to_string(characters.size()) +
                      " characters are on the course");
  spawnComplete.Invoke();
  start = true;
}

// Pairs the i-th tagged character with the i-th spawn point and sends the pair to the peers as
// view id and index.
void CourseSpawner::AssignSpawnPoints() {
  auto characters = app().FindObjectsWithTag("Player");
  if (characters.size() > spawnPoints.size()) {
    app().log().Error("CourseSpawner: " + std::to_string(characters.size()) +
                      " characters but only " + std::to_string(spawnPoints.size()) +
                      " spawn points; the rest stay where they were spawned");
  }
  // With 12 characters and 10 points, 10 are placed and the last 2 stay at their random places.
  size_t n = std::min(characters.size(), spawnPoints.size());
  for (size_t i = 0; i < n; ++i) {
    auto* view = characters[i]->GetComponent<net::NetworkView>();
    // A character without a view leaves its point empty; the next character still gets the point
    // of its own index.
    if (!view) continue;
    view_->RPC("SetPlayerSpawn", net::RpcMode::AllBufferedViaServer, view->ViewId(),
               static_cast<int>(i));
  }
}

void CourseSpawner::ReceiveSetPlayerSpawn(int playerId, int index, const net::RPCInfo& info) {
  if (FromMaster(info, "SetPlayerSpawn")) SetPlayerSpawn(playerId, index);
}

// Moves a character to the spawn point at `index` in this peer's own list, waiting for the
// character if need be. An index outside the list is logged and ignored.
void CourseSpawner::SetPlayerSpawn(int playerId, int index) {
  if (index < 0 || static_cast<size_t>(index) >= spawnPoints.size()) {
    app().log().Warning("SetPlayerSpawn with index " + std::to_string(index) + " for " +
                        std::to_string(spawnPoints.size()) + " spawn points, ignored");
    return;
  }
  // A copy, so that a delayed move does not depend on the list staying as it is.
  SpawnPoint point = spawnPoints[static_cast<size_t>(index)];
  WhenSpawned(playerId, "SetPlayerSpawn", [point](engine::GameObject& character) {
    character.transform().SetPosition(point.position);
    character.transform().SetRotation(point.rotation);
    // The body gets the same pose as the transform, so that physics and the visible object agree
    // on where the character is.
    if (auto* body = character.GetComponent<engine::Rigidbody>()) {
      body->SetPosition(point.position);
      body->SetRotation(point.rotation);
    }
  });
}

}  // namespace game
