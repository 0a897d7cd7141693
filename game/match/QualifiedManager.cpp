/*
 * Runs the show between two rounds: the characters stand on platforms, those who did not qualify
 * fall, the others dance, and the room moves on. Start fills the stands and reports arrivals, and
 * at the full count the master sends the start. Show then plays and reports back, and at the
 * second full count the master sends the load. Both counts are kept on every peer, so a new master
 * goes on from its own. Each count has a fallback after waitSeconds, and showBegun_ and mapLoaded_
 * keep repeated calls from running a step twice.
 */
#include "game/match/QualifiedManager.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Text.h"
#include "game/items/ItemCatalogue.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MatchRpc.h"
#include "game/match/RunTimeManager.h"
#include "game/match/SpawnPlayers.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

// Names returns a reference, so its empty case needs a list that outlives the call.
const std::vector<std::string> kNoNames;
// The counting calls stay in the room for a peer that is still loading the scene; the start is
// for those present; the move on is the master's own.
constexpr net::RpcMode kCountMode = net::RpcMode::AllBufferedViaServer;
constexpr net::RpcMode kStartMode = net::RpcMode::AllViaServer;
constexpr net::RpcMode kLoadMode = net::RpcMode::AllBuffered;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The catalogue folder's records that the checked catalogue also accepted: a record it refused
// (a missing model, a broken mesh) dresses nobody here either.
template <class T, class Find>
std::vector<std::shared_ptr<const T>> LoadRecords(engine::App& app, const std::string& path,
                                                  Find find) {
  std::vector<std::shared_ptr<const T>> records;
  for (auto& record : app.resources().LoadAll<T>(path)) {
    if (find(record.property.itemName)) {
      records.push_back(std::make_shared<const T>(std::move(record)));
    }
  }
  return records;
}

template <class T>
std::shared_ptr<const T> FindRecord(const std::vector<std::shared_ptr<const T>>& records,
                                    const std::string& name) {
  for (const auto& record : records) {
    if (record->property.itemName == name) return record;
  }
  return nullptr;
}

}  // namespace

net::NetworkService* QualifiedManager::Network() const {
  return app().Service<net::NetworkService>();
}

// Stricter than being in a room: while the connection is not ready this is false too, and callers
// that ask here first send nothing.
bool QualifiedManager::InRoom() const {
  auto* network = Network();
  return network && network->client().IsConnectedAndReady() && network->client().InRoom();
}

bool QualifiedManager::IsMaster() const {
  auto* network = Network();
  return network && network->client().IsMasterClient();
}

// Outside a room, a filled previewNames puts the scene on show by itself: Names and IsQualified
// then answer from the preview lists and the match state's lists are not consulted.
bool QualifiedManager::Preview() const {
  return !InRoom() && !previewNames.empty();
}

const std::vector<std::string>& QualifiedManager::Names() const {
  if (Preview()) return previewNames;
  auto* match = match_.Get();
  return match ? match->currentNames() : kNoNames;
}

bool QualifiedManager::IsQualified(const std::string& name) const {
  if (Preview()) return Contains(previewQualified, name);
  auto* match = match_.Get();
  return match && Contains(match->qualifiedNames(), name);
}

// False for a peer that is in the room but no longer on the list; such a peer watches the show
// without adding to either count.
bool QualifiedManager::LocalInMatch() const {
  auto* match = match_.Get();
  return match && Contains(Names(), match->LocalNickname());
}

int QualifiedManager::BotCount() const {
  auto* match = match_.Get();
  if (!match || !match->includeBots) return 0;
  return static_cast<int>(Names().size()) - match->GetRealPlayersInMatch();
}

// Each repeat raises the receivers' counter by one, so a sender can speak for several names. With
// times at zero or below nothing is sent.
void QualifiedManager::Send(const char* operation, net::RpcMode mode, int times) {
  if (!view_) return;
  for (int i = 0; i < times; ++i) view_->RPC(operation, mode);
}

void QualifiedManager::Awake() {
  if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  view_ = GetComponent<net::NetworkView>();
  if (!view_) {
    app().log().Error("QualifiedManager on \"" + gameObject().name() +
                      "\" has no NetworkView: the match cannot go on from here");
  } else {
    view_->RegisterRpc(rpc::kPlayerReady, *this, &QualifiedManager::PlayerReady);
    view_->RegisterRpc(rpc::kStartCheck, *this, &QualifiedManager::ReceiveStartCheck);
    view_->RegisterRpc(rpc::kReadyToLoad, *this, &QualifiedManager::ReadyToLoad);
    view_->RegisterRpc(rpc::kLoadMap, *this, &QualifiedManager::ReceiveLoadMap);
  }
  if (auto* network = Network()) {
    // The listeners registered here capture this component, so OnDestroy has to remove each of
    // them.
    leftListener_ = network->playerLeft.AddListener(
        [this](const net::PlayerInfo& player, bool) { PlayerLeft(player.nickname); });
    lostListener_ =
        network->disconnected.AddListener([this](net::DisconnectCause, const std::string&) {
          if (auto* match = match_.Get()) match->LeaveForLostConnection();
        });
    // A new master client takes over what the old one would have sent.
    masterListener_ = network->masterSwitched.AddListener([this](int32_t) {
      // The switch may come during either wait, so both checks run; each returns at once when its
      // own step is not due.
      CheckArrivals();
      CheckSeen();
    });
  }
}

void QualifiedManager::OnDestroy() {
  auto* network = Network();
  if (!network) return;
  network->playerLeft.RemoveListener(leftListener_);
  network->disconnected.RemoveListener(lostListener_);
  network->masterSwitched.RemoveListener(masterListener_);
}

void QualifiedManager::Start() {
  engine::Input::Of(app()).SetCursorLocked(false);
  LoadCatalogues();
  if (auto* match = match_.Get()) {
    // The characters of the last round go, and the match state's list of them is emptied, before
    // PlaceCharacters hands in the new ones.
    for (const auto& ref : match->currentPlayersObj()) {
      if (engine::GameObject* left = ref.Get(); left && !left->destroying()) app().Destroy(*left);
    }
    match->UseCharacters({});
  }
  // This has to come before DestroySpareStands, which works from the platform list filled here and
  // would otherwise destroy the stand points along with their parents.
  TakePlatforms();
  if (InRoom() || Preview()) {
    // Every listed player reports itself, and the master adds one call for each bot. With 9
    // players and 3 bots that makes 9 + 3 = 12 arrivals, the size of the list that CheckArrivals
    // waits for.
    if (InRoom() && LocalInMatch()) Send(rpc::kPlayerReady, kCountMode);
    if (InRoom() && IsMaster()) Send(rpc::kPlayerReady, kCountMode, BotCount());
    DestroySpareStands(Names().size());
    PlaceCharacters();
    placed_ = true;
    if (showBegun_) {
      // The start came with the scene's first deliveries, before the stands were filled.
      StartRoutine(Show());
    } else {
      arrivalFallback_ = StartRoutine(ArrivalFallback());
    }
    // Alone, nobody else is waited for.
    if (Preview()) StartCheck();
  }
  if (engine::Text* text = qualifiedCountText.Get()) {
    text->SetText(std::to_string(Names().size()));
  }
}

void QualifiedManager::LoadCatalogues() {
  ItemCatalogue& catalogue = ItemCatalogue::Of(app());
  skinsData = LoadRecords<SkinData>(
      app(), pathSkin, [&](const std::string& name) { return catalogue.FindSkin(name); });
  accessorysData = LoadRecords<AccessoryData>(
      app(), pathAccessory, [&](const std::string& name) { return catalogue.FindAccessory(name); });
}

// A stand position stays where it was authored when its platform breaks under it.
void QualifiedManager::TakePlatforms() {
  spawnPlatforms.clear();
  for (const auto& ref : spawnPoints) {
    engine::GameObject* point = ref.Get();
    engine::GameObject* platform = point ? point->parent() : nullptr;
    // An entry is added even when the point or its parent is missing, so that one index means the
    // same stand in spawnPoints and spawnPlatforms.
    spawnPlatforms.emplace_back(platform);
    if (point && platform) point->transform().SetParent(nullptr);
  }
}

void QualifiedManager::DestroySpareStands(size_t used) {
  if (used > spawnPoints.size()) {
    app().log().Error("QualifiedManager: " + std::to_string(used) + " names but only " +
                      std::to_string(spawnPoints.size()) + " stands; the rest are not shown");
  }
  // With 12 names and 20 stands, platforms 12 to 19 go. With more names than stands the loop does
  // not run.
  for (size_t i = used; i < spawnPlatforms.size(); ++i) {
    if (engine::GameObject* platform = spawnPlatforms[i].Get()) app().Destroy(*platform);
  }
}

void QualifiedManager::PlaceCharacters() {
  displays_.clear();
  std::vector<engine::Ref<engine::GameObject>> characters;
  const auto& names = Names();
  for (size_t i = 0; i < names.size() && i < spawnPoints.size(); ++i) {
    engine::GameObject* character = PlaceCharacter(names[i], i);
    if (!character) continue;
    // The stand's index is kept with the character because the two lists can drift apart: if stand
    // 1 has no point, the character on stand 2 becomes entry 1.
    displays_.push_back({character->ref(), i});
    characters.push_back(character->ref());
  }
  if (auto* match = match_.Get(); match && !Preview()) match->UseCharacters(characters);
}

engine::GameObject* QualifiedManager::PlaceCharacter(const std::string& name, size_t stand) {
  engine::GameObject* point = spawnPoints[stand].Get();
  if (!point) return nullptr;
  engine::GameObject* character = app().Instantiate(characterPrefab, point->transform().position(),
                                                    point->transform().rotation());
  if (!character) return nullptr;
  character->SetTag(kDisplayTag);
  character->SetActive(true);
  // Multiplies the prefab's own scale, so one authored at 0.5 stands at 0.6.
  character->transform().SetLocalScale(character->transform().localScale() * 1.2f);
  // The object's name is the nickname from here on: Show and Dance use it to tell who qualified
  // and which character is the local player's.
  character->SetName(name);
  auto* body = character->GetComponent<engine::Rigidbody>();
  if (!body) body = &character->AddComponent<engine::Rigidbody>();
  // Kinematic bodies ignore gravity, which holds the character on its stand until Show releases
  // it.
  body->SetIsKinematic(true);
  if (auto* tag = character->GetComponent<PlayerName>()) tag->SetPlayerName(name);
  // The look the room recorded for the nickname during the match; none, the defaults.
  const std::string* skin = RoomText(SpawnPlayers::kSkinKey + name);
  // An accessory is looked up only when a skin was recorded too.
  const std::string* accessory = skin ? RoomText(SpawnPlayers::kAccessoryKey + name) : nullptr;
  Dress(*character, skin ? *skin : std::string(), accessory ? *accessory : std::string());
  return character;
}

// A record another peer wrote over a nickname is not that nickname's (RunTimeManager decides).
const std::string* QualifiedManager::RoomText(const std::string& key) const {
  auto* network = Network();
  auto* match = match_.Get();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  if (!room || !match || !match->IsRecordTrusted(key)) return nullptr;
  auto it = room->options.properties.find(key);
  return it == room->options.properties.end() ? nullptr : it->second.Get<std::string>();
}

void QualifiedManager::Dress(engine::GameObject& character, const std::string& skinName,
                             const std::string& accessoryName) {
  app().log().Warning(skinName + " " + accessoryName + " " + character.name());
  auto* look = character.GetComponent<PlayerSkin>();
  if (!look) return;
  auto skin = FindRecord(skinsData, skinName);
  // A name the catalogue does not know dresses as the default, as on the course.
  if (!skin) skin = ItemCatalogue::Of(app()).DefaultSkin();
  // Both records are set before ApplySkin, which takes no arguments and works on what the
  // component holds. An unknown accessory leaves the character without one, whereas an unknown
  // skin is replaced by the default.
  look->myAccessoryData =
      accessoryName.empty() ? nullptr : FindRecord(accessorysData, accessoryName);
  look->mySkinData = skin;
  look->ApplySkin();
  app().log().Info("Player's skin name set to: " + skinName);
}

void QualifiedManager::Update() {
  // Counts by tag and not from displays_, so a character leaves the count when Show changes its
  // tag, while the object still exists. With 12 characters and 8 qualified, the number goes from
  // 12 down to 8. The text and the listeners are only touched when it changes.
  auto tagged = app().FindObjectsWithTag(kDisplayTag);
  int standing = static_cast<int>(std::count_if(
      tagged.begin(), tagged.end(), [](auto* object) { return !object->destroying(); }));
  if (standing == standing_) return;
  standing_ = standing;
  if (engine::Text* text = qualifiedCountText.Get()) text->SetText(std::to_string(standing));
  standingChanged.Invoke(standing);
}

void QualifiedManager::PlayerReady() {
  ++playerReady;
  CheckArrivals();
}

void QualifiedManager::CheckArrivals() {
  // startSent_ belongs to this peer alone, so a new master may send the start although the old one
  // already did; showBegun_ makes the receivers ignore the second.
  if (startSent_ || !InRoom() || !IsMaster()) return;
  if (playerReady < static_cast<int>(Names().size())) return;
  startSent_ = true;
  Send(rpc::kStartCheck, kStartMode);
}

engine::Routine QualifiedManager::ArrivalFallback() {
  co_await engine::Seconds{waitSeconds};
  // A peer that never reports must not hold the others on their stands.
  app().log().Warning("QualifiedManager: " + std::to_string(playerReady) + " of " +
                      std::to_string(Names().size()) + " arrived after the wait; starting");
  // Any peer whose wait runs out sends this, master or not, and ReceiveStartCheck accepts it from
  // anyone.
  if (InRoom()) Send(rpc::kStartCheck, kStartMode);
}

void QualifiedManager::ReceiveStartCheck(const net::RPCInfo&) {
  StartCheck();
}

void QualifiedManager::StartCheck() {
  StopRoutine(arrivalFallback_);
  // The master's call and late peers' fallbacks may all arrive: the show runs once.
  if (showBegun_) return;
  showBegun_ = true;
  // Before the stands are filled the start is only remembered in showBegun_, and Start launches
  // the show once it has placed the characters.
  if (placed_) StartRoutine(Show());
}

// A clip that is not found lasts 0 s, so the show goes on without that pause.
float QualifiedManager::ClipSeconds(const std::string& clip) const {
  engine::AudioClipPtr found = engine::Audio::Of(app()).Clip(clip);
  return found ? found->length() : 0.0f;
}

void QualifiedManager::PlayOnce(const std::string& clip) {
  if (engine::AudioSource* source = audioSource.Get()) source->PlayOneShot(clip);
}

engine::Routine QualifiedManager::Show() {
  showStarted.Invoke();
  PlayOnce(drumRollClip);
  co_await engine::Seconds{ClipSeconds(drumRollClip)};
  // The routine is suspended between characters, so it walks a copy of the list and resolves each
  // reference anew: a character may be gone after a wait.
  std::vector<Display> shown = displays_;
  for (const auto& display : shown) {
    engine::GameObject* character = display.character.Get();
    if (!character || IsQualified(character->name())) continue;
    if (auto* body = character->GetComponent<engine::Rigidbody>()) {
      // From here physics moves the character; clearing the constraints lets it tumble as well as
      // drop.
      body->SetIsKinematic(false);
      body->SetConstraints(engine::kFreezeNone);
    }
    // Losing the tag is what takes the character out of the count in Update.
    character->SetTag("Untagged");
    if (auto* animator = character->GetComponentInChildren<engine::Animator>()) {
      animator->Play("Fall");
    }
    BreakPlatform(display.stand);
    PlayOnce(fallClip);
    platformBroken.Invoke(character->name(), static_cast<int>(display.stand));
    // Only a character that falls costs a wait; qualified ones are passed over at once. Three
    // falls at an interval of 0.5 s take 1.5 s.
    co_await engine::Seconds{fallInterval};
  }
  co_await engine::Seconds{1.0};
  for (const auto& display : shown) {
    engine::GameObject* character = display.character.Get();
    if (!character || !IsQualified(character->name())) continue;
    Dance(*character, app().random().Range(1, 3));
  }
  for (const auto& ref : confettiEffects) {
    if (engine::ParticleSystem* confetti = ref.Get()) confetti->Play();
  }
  PlayOnce(yeayClip);
  co_await engine::Seconds{ClipSeconds(yeayClip) + 1.0};
  showEnded.Invoke();
  // A preview ends with the show: no counts are sent and no scene is loaded.
  if (!InRoom()) co_return;
  if (LocalInMatch()) Send(rpc::kReadyToLoad, kCountMode);
  auto* match = match_.Get();
  // The master speaks for the bots, which never report; it counts the whole list, so it does not
  // wait on the others' shows.
  if (IsMaster() && match && match->includeBots) {
    // A master on the list has then sent 1 + 12 = 13 calls for 12 names. CheckSeen asks for at
    // least the total, so the surplus does not matter.
    Send(rpc::kReadyToLoad, kCountMode, static_cast<int>(Names().size()));
  }
  co_await engine::Seconds{0.5};
  // Started before CheckSeen is called, which stops it through this handle when the count is
  // already full.
  seenFallback_ = StartRoutine(SeenFallback());
  // Until this is set CheckSeen ignores the count, so a master does not send the load before its
  // own show has ended. The direct call after it catches a total reached earlier, for which no
  // further report might come.
  watchingSeen_ = true;
  CheckSeen();
}

void QualifiedManager::BreakPlatform(size_t stand) {
  if (stand >= spawnPlatforms.size()) return;
  engine::GameObject* platform = spawnPlatforms[stand].Get();
  if (!platform) return;
  engine::Vec3 from = platform->transform().position();
  for (auto* piece : platform->GetComponentsInChildren<engine::Rigidbody>()) {
    // A kinematic body does not react to forces, so this has to come before the explosion, which
    // pushes the pieces away from the platform's position.
    piece->SetIsKinematic(false);
    piece->AddExplosionForce(explosionForce, from, explosionRadius);
  }
}

void QualifiedManager::Dance(engine::GameObject& character, int dance) {
  auto* animator = character.GetComponentInChildren<engine::Animator>();
  if (!animator) return;
  std::string state = "Dance " + std::to_string(dance);
  if (animator->IsName(state)) return;
  auto* match = match_.Get();
  // Only the local player's character tries the own animation item, since animData is this peer's
  // choice. When there is no item, or its controller or state cannot be played, the numbered dance
  // follows.
  if (match && !Preview() && character.name() == match->LocalNickname()) {
    auto own = match->animData ? match->animData : ItemCatalogue::Of(app()).DefaultAnimation();
    if (own && animator->SetController(own->animClip) && animator->Play(kOwnAnimationState)) return;
    app().log().Warning("QualifiedManager: the own animation item cannot play \"" +
                        std::string(kOwnAnimationState) + "\"; dancing instead");
  }
  animator->Play(state);
}

void QualifiedManager::ReadyToLoad() {
  ++readyToLoad;
  CheckSeen();
}

void QualifiedManager::CheckSeen() {
  if (!watchingSeen_ || loadSent_) return;
  if (readyToLoad < static_cast<int>(Names().size())) return;
  // Every peer ends its fallback at the full count, but only the master goes on to send. If the
  // role moves before the load is sent, the masterSwitched listener runs this check again on the
  // new master.
  StopRoutine(seenFallback_);
  if (!IsMaster()) return;
  loadSent_ = true;
  Send(rpc::kLoadMap, kLoadMode);
}

engine::Routine QualifiedManager::SeenFallback() {
  co_await engine::Seconds{waitSeconds};
  int missing = static_cast<int>(Names().size()) - readyToLoad;
  if (missing <= 0 || !IsMaster()) co_return;
  app().log().Warning("QualifiedManager: " + std::to_string(missing) +
                      " peers never said they saw the show; counting them");
  // Sends just the difference: 12 names and 9 reports give 3 calls. They return through
  // ReadyToLoad, and the last one lets CheckSeen send the load.
  Send(rpc::kReadyToLoad, kCountMode, missing);
}

void QualifiedManager::ReceiveLoadMap(const net::RPCInfo& info) {
  // The relay's stamp: only the master moves the whole room on.
  if (InRoom() && !info.senderWasMaster) {
    app().log().Warning("LoadMap from actor " + std::to_string(info.sender) +
                        ", who is not the master client, ignored");
    return;
  }
  LoadMap();
}

void QualifiedManager::LoadMap() {
  // Copies of the call (a hand-over, a replay) must not narrow the list a second time: the second
  // would leave it empty.
  if (mapLoaded_) return;
  mapLoaded_ = true;
  // The list is narrowed before the scene changes, so that the next scene starts with the
  // qualified names.
  if (auto* match = match_.Get()) match->NarrowToQualified();
  if (auto* screen = LoadingMapScreen::Instance()) screen->ShowScreen();
  app().scenes().LoadScene(kNextScene);
}

void QualifiedManager::ExitMatch() {
  // Reports the show as seen, so that the others need not wait for a player who is on the way out.
  if (InRoom() && LocalInMatch()) Send(rpc::kReadyToLoad, kCountMode);
}

void QualifiedManager::RemovePlayerList(const std::string& name) {
  if (auto* match = match_.Get()) match->RemovePlayer(name);
}

void QualifiedManager::PlayerLeft(const std::string& nickname) {
  app().log().Info("Player left the room: " + nickname);
  // Whoever leaves has seen all of the show they will see.
  if (InRoom() && Contains(Names(), nickname)) Send(rpc::kReadyToLoad, kCountMode);
}

}  // namespace game
