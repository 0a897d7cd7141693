/*
 * Turns a character's arrival in the zone into a result that every peer records. The box check in
 * Update and the trigger callback both lead to Enter, which acts only on the peer that owns the
 * character and sends an RPC. The receivers check the sender, then write the name and stamp
 * through GameManager, whose lists Enter reads to respect the quota. Where survivors qualify, the
 * quota of eliminations or the controller's endDue event makes the master qualify whoever is left.
 * Start must find the round controller first, since each path stops without it.
 */
#include "game/match/FinishManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/match/GameManager.h"
#include "game/match/MatchRpc.h"
#include "game/match/RunTimeManager.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
#include "game/round/RoundRules.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Time stamps count 100-ns units of simulated time since the owner's round start.
constexpr int64_t kStampUnitsPerTick = engine::Time::kTickMicros * 10;

}  // namespace

void FinishManager::Awake() {
  if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  if (auto* view = View()) {
    view->RegisterRpc(rpc::kAddQualifiedPlayers, *this, &FinishManager::AddQualifiedPlayers);
    view->RegisterRpc(rpc::kDeactivePlayer, *this, &FinishManager::DeactivePlayer);
    view->RegisterRpc(rpc::kRemoveCameraFromSpectate, *this,
                      &FinishManager::RemoveCameraFromSpectate);
  }
}

// GameManager hands itself to the Round in its own Awake, so the controller is looked up here and
// not in this class's Awake.
void FinishManager::Start() {
  auto* round = dynamic_cast<GameManager*>(game::Round::Of(app()).controller());
  if (!round) return;
  gameManager_ = round->RefTo<GameManager>();
  // The listener holds a Ref instead of `this`, so an endDue raised after this object is gone
  // finds null and does nothing.
  engine::Ref<FinishManager> self = RefTo<FinishManager>();
  round->endDue.AddListener([self] {
    if (FinishManager* finish = self.Get()) finish->SurvivalAddQualified();
  });
}

Participant* FinishManager::ParticipantOf(const engine::GameObject& character) const {
  return game::Round::Of(app()).Of(character);
}

GameManager* FinishManager::Round() const {
  return gameManager_.Get();
}

net::NetworkView* FinishManager::View() const {
  return GetComponent<net::NetworkView>();
}

// The box follows the world axes and ignores this object's rotation; its faces count as inside.
// With position.x 10, center.x 0 and size.x 4, x from 8 to 12 passes. A zero or negative extent on
// one axis turns the whole box off.
bool FinishManager::Inside(const engine::GameObject& object) const {
  if (size.x <= 0.0f || size.y <= 0.0f || size.z <= 0.0f) return false;
  engine::Vec3 d = object.transform().position() - (transform().position() + center);
  engine::Vec3 half = size * 0.5f;
  return std::abs(d.x) <= half.x && std::abs(d.y) <= half.y && std::abs(d.z) <= half.z;
}

void FinishManager::Update() {
  GameManager* round = Round();
  if (!round || !round->roundStart) return;
  // Runs before the box scan, so a quota reached since the last frame is acted on even when nobody
  // enters now.
  CheckQualified();
  // The round's participants, not a scan of the scene; a copy, since entering may change them.
  auto participants = game::Round::Of(app()).participants();
  for (Participant* participant : participants) {
    engine::GameObject& character = participant->Character();
    if (!character.activeInHierarchy() || !character.CompareTag("Player")) continue;
    auto* view = character.GetComponent<net::NetworkView>();
    // Keyed by view id, so a character that stays in the box reaches Enter once by this path
    // instead of every frame.
    if (!view || entered_.count(view->ViewId()) || !Inside(character)) continue;
    entered_.insert(view->ViewId());
    Enter(character);
  }
}

void FinishManager::OnTriggerEnter(engine::Collider& other) {
  GameManager* round = Round();
  if (!round || !round->roundStart) return;
  // A collider may sit on a limb, so the character is looked for at the top of the hierarchy. If
  // the top is not the player, as when characters are grouped under another object, the nearest
  // network view above the collider is taken instead.
  engine::GameObject* root = &other.gameObject();
  while (root->parent()) root = root->parent();
  if (!root->CompareTag("Player")) {
    if (auto* view = other.gameObject().GetComponentInParent<net::NetworkView>()) {
      root = &view->gameObject();
    }
  }
  Enter(*root);
}

// IsMine lets only the owning peer go on, so one entry is not announced by every peer that sees
// it. The lists are tested before sending: with maxPlayer 3 and three names listed, no further
// result goes out.
void FinishManager::Enter(engine::GameObject& candidate) {
  GameManager* round = Round();
  auto* match = match_.Get();
  auto* view = candidate.GetComponent<net::NetworkView>();
  Participant* participant = ParticipantOf(candidate);
  if (!round || !match || !view || !participant || !View() || !view->IsMine() ||
      !candidate.CompareTag("Player")) {
    return;
  }
  int32_t id = view->ViewId();
  const std::string nickname = participant->Nickname();
  // Counted from this participant's own start tick, so an entry 300 ticks later is stamped 300 *
  // kStampUnitsPerTick.
  int64_t stamp = (app().time().tick() - participant->StartTick()) * kStampUnitsPerTick;
  if (round->rules().Eliminates()) {
    if (static_cast<int>(round->nonQualifiedNames.size()) < round->maxPlayer &&
        !Contains(round->nonQualifiedNames, nickname)) {
      View()->RPC(rpc::kDeactivePlayer, net::RpcMode::All, id, stamp);
    }
  } else if (static_cast<int>(match->qualifiedNames().size()) < round->maxPlayer &&
             !Contains(match->qualifiedNames(), nickname)) {
    View()->RPC(rpc::kAddQualifiedPlayers, net::RpcMode::All, nickname, id, stamp);
  }
  // Stands outside the quota tests, so a local player who arrives when the places are gone still
  // leaves the course and the spectators' targets.
  if (nickname == match->LocalNickname()) {
    View()->RPC(rpc::kRemoveCameraFromSpectate, net::RpcMode::All, id);
    game::Round::Of(app()).LeftCourse(*participant);
  }
}

engine::GameObject* FinishManager::Character(int32_t playerId) const {
  auto* network = app().Service<net::NetworkService>();
  auto* view = network ? network->FindView(playerId) : nullptr;
  return view ? &view->gameObject() : nullptr;
}

// Outside a room there is no other sender to check, so the call passes. In a room, if actor 2 owns
// the object and actor 5 calls, it passes only when masterMay is set and actor 5 was master on
// sending.
bool FinishManager::FromOwner(const char* call, int32_t playerId, const net::RPCInfo& info,
                              bool masterMay) const {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  const auto& client = network->client();
  // The relay's record of the object, the same on every peer, decides: a peer that has no copy
  // of the character judges the call as the others do.
  const net::ObjectInfo* object = client.FindObject(playerId);
  if (object && object->owner == info.sender) return true;
  // The relay's stamp: a buffered auto-qualify stays valid after the master role moves on.
  if (masterMay && info.senderWasMaster) return true;
  app().log().Warning(std::string("finish: ") + call + " for object " + std::to_string(playerId) +
                      " from actor " + std::to_string(info.sender) +
                      " ignored: it is not the character's owner");
  return false;
}

void FinishManager::AddQualifiedPlayers(std::string name, int32_t playerId, int64_t matchDuration,
                                        const net::RPCInfo& info) {
  GameManager* round = Round();
  auto* match = match_.Get();
  if (!round || !match) return;
  // Where survivors qualify, the master qualifies them.
  bool survival = round->rules().SurvivorsQualify();
  if (!FromOwner(rpc::kAddQualifiedPlayers, playerId, info, survival)) return;
  engine::GameObject* character = Character(playerId);
  Participant* participant = character ? ParticipantOf(*character) : nullptr;
  // The character's own name counts; only a peer without the character has the argument alone.
  const std::string t = participant ? participant->Nickname() : name;
  // Recorded before the check for a missing character, so a peer without it still counts the
  // result.
  round->RecordQualified(t, matchDuration);
  if (!character) return;
  // Survivors qualify without crossing anything.
  if (!survival) game::Round::Of(app()).crossed.Invoke(t, true);
  // Hidden last, after the crossing has been announced with the character still active.
  if (round->rules().HidesQualifier()) character->SetActive(false);
}

void FinishManager::DeactivePlayer(int32_t playerId, int64_t matchDuration,
                                   const net::RPCInfo& info) {
  GameManager* round = Round();
  auto* match = match_.Get();
  if (!round || !match || !FromOwner(rpc::kDeactivePlayer, playerId, info, false)) return;
  engine::GameObject* character = Character(playerId);
  if (!character) {
    // The call carries no name: it is read from the relay's record of the sender, so this peer
    // lists the same name as those that have the character.
    std::string name = MissingCharacterName(info);
    if (name.empty()) {
      app().log().Warning("finish: DeactivePlayer for object " + std::to_string(playerId) +
                          " that this peer does not have: counted without a name");
    }
    // An empty name is recorded too: the number of eliminations drives the quota and must grow by
    // one here as well.
    round->RecordEliminated(name, matchDuration);
    return;
  }
  Participant* participant = ParticipantOf(*character);
  std::string t = participant ? participant->Nickname() : std::string();
  app().log().Info(character->name() + " With name " + t);
  // Without the "Player" tag, both Update and Enter pass this character over from now on.
  character->SetTag("Untagged");
  round->RecordEliminated(t, matchDuration);
  game::Round::Of(app()).crossed.Invoke(t, false);
  character->SetActive(false);
}

// If the match lists A, B and C, A has a character here and B is already eliminated, only C is
// missing. A call from C's own player then gives C.
std::string FinishManager::MissingCharacterName(const net::RPCInfo& info) const {
  GameManager* round = Round();
  auto* match = match_.Get();
  auto* network = app().Service<net::NetworkService>();
  if (!round || !match || !network || !network->client().InRoom()) return {};
  // The names of the match that have no character on this peer and are not listed yet.
  std::vector<std::string> missing;
  for (const auto& name : match->currentNames()) {
    if (game::Round::Of(app()).Find(name) || Contains(round->nonQualifiedNames, name) ||
        Contains(match->qualifiedNames(), name)) {
      continue;
    }
    missing.push_back(name);
  }
  std::string sender;
  for (const auto& player : network->client().PlayerList()) {
    if (player.actor == info.sender) sender = player.nickname;
  }
  // A player's own call is about that player's character; the master's may be about a bot.
  if (!info.senderWasMaster) return Contains(missing, sender) ? sender : std::string();
  // With two or more candidates the master's call could mean either, so the name stays empty
  // rather than risk listing the wrong one.
  if (missing.size() == 1) return missing.front();
  return {};
}

void FinishManager::RemoveCameraFromSpectate(int32_t playerId, const net::RPCInfo& info) {
  // Only the character's own player takes it off the spectators' lists.
  if (!FromOwner(rpc::kRemoveCameraFromSpectate, playerId, info, false)) return;
  cameraRemoved.Invoke(playerId);
}

// Update has already checked that the round exists, which this method relies on. With maxPlayer 4,
// the fourth elimination triggers it.
void FinishManager::CheckQualified() {
  GameManager* round = Round();
  if (!round->rules().SurvivorsQualify() || storeQualified) return;
  if (static_cast<int>(round->nonQualifiedNames.size()) < round->maxPlayer) return;
  SurvivalAddQualified();
}

void FinishManager::SurvivalAddQualified() {
  GameManager* round = Round();
  auto* match = match_.Get();
  auto* network = app().Service<net::NetworkService>();
  if (!round || !match || !View() || !round->rules().SurvivorsQualify()) return;
  // Leaves before storeQualified is set, so a peer that becomes master later can still qualify the
  // survivors.
  if (network && network->client().InRoom() && !network->client().IsMasterClient()) return;
  // The quota and the timer can both ask; the survivors qualify once.
  if (storeQualified) return;
  storeQualified = true;
  for (const auto& ref : match->currentPlayersObj()) {
    engine::GameObject* character = ref.Get();
    if (!character) continue;
    Participant* participant = ParticipantOf(*character);
    auto* view = character->GetComponent<net::NetworkView>();
    if (!participant || !view) continue;
    const std::string& name = participant->Nickname();
    // Skipping listed names keeps an eliminated player from also qualifying.
    if (Contains(round->nonQualifiedNames, name) || Contains(match->qualifiedNames(), name))
      continue;
    // All survivors share the stamp 1, as none has a crossing time; being non-negative, it still
    // enters the controller's timeFinished.
    View()->RPC(rpc::kAddQualifiedPlayers, net::RpcMode::All, name, view->ViewId(), int64_t{1});
  }
}

}  // namespace game
