#include "game/match/SpawnPlayers.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/items/ItemCatalogue.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {
namespace {

constexpr float kSpawnSpread = 10.0f;
constexpr double kCharacterWaitSeconds = 10.0;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

template <class T, class Match>
std::shared_ptr<const T> FindRecord(const std::vector<std::shared_ptr<const T>>& records,
                                    Match match) {
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const auto& record) { return record && match(*record); });
  return it == records.end() ? nullptr : *it;
}

// The difficulty named by a setting; the template's own when the setting is empty or unknown.
BotController::BotDificulty DifficultyNamed(const std::string& name,
                                            BotController::BotDificulty fallback) {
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
  if (movement && !movement->isBot && movement->prevName.empty() && !name.empty()) {
    movement->prevName = name;
  }
}

// A record another peer wrote over a nickname counts as absent: the nickname's own peer (the
// master for a bot) writes it again.
const std::string* TextProperty(const net::RoomClient& client, const RunTimeManager& match,
                                const std::string& key) {
  const net::CurrentRoomState* room = client.CurrentRoom();
  if (!room || !match.IsRecordTrusted(key)) return nullptr;
  auto it = room->options.properties.find(key);
  return it == room->options.properties.end() ? nullptr : it->second.Get<std::string>();
}

bool HasProperty(const net::RoomClient& client, const RunTimeManager& match,
                 const std::string& key) {
  const net::CurrentRoomState* room = client.CurrentRoom();
  return room && match.IsRecordTrusted(key) && room->options.properties.count(key) > 0;
}

}  // namespace

void to_json(nlohmann::json& j, const SpawnPoint& point) {
  j = nlohmann::json{{"position", point.position}, {"rotation", point.rotation}};
}

void from_json(const nlohmann::json& j, SpawnPoint& point) {
  point = SpawnPoint{};
  if (j.contains("position")) j.at("position").get_to(point.position);
  if (j.contains("rotation")) j.at("rotation").get_to(point.rotation);
}

void SpawnPlayers::Awake() {
  if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  // Before any call can arrive: a buffered ApplySkin may be replayed before this spawner's Start.
  LoadCatalogues();
  view_ = GetComponent<net::NetworkView>();
  if (!view_) {
    app().log().Error("SpawnPlayers on \"" + gameObject().name() +
                      "\" has no NetworkView: nobody will be spawned");
    return;
  }
  view_->RegisterRpc("RealPlayerNotQualified", *this, &SpawnPlayers::ReceiveRealPlayerNotQualified);
  view_->RegisterRpc("AddPlayerCount", *this, &SpawnPlayers::AddPlayerCount);
  view_->RegisterRpc("AddBotNames", *this, &SpawnPlayers::ReceiveAddBotNames);
  view_->RegisterRpc("SetBotName", *this, &SpawnPlayers::ReceiveSetBotName);
  view_->RegisterRpc("SetPlayerSpawn", *this, &SpawnPlayers::ReceiveSetPlayerSpawn);
  view_->RegisterRpc("ApplySkin", *this, &SpawnPlayers::ReceiveApplySkin);
}

std::string SpawnPlayers::TemplateName() const {
  return useCustomActors ? PATH_CUSTOM_PREFAB : playerPrefab;
}

void SpawnPlayers::Start() {
  auto* match = match_.Get();
  if (!match || !view_) return;
  startedAt_ = app().time().time();
  match->ResetRoomPlayerCount();
  if (match->includeBots) botNames = match->currentNames();
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().IsConnectedAndReady() || !network->client().InRoom()) return;
  auto& client = network->client();
  // The bots' looks come from a stream of their own, so dressing them leaves the draws of the
  // round (and so a seeded round's course of events) as they were; each scene draws anew.
  botLooks_.Seed(std::hash<std::string>{}(client.CurrentRoom()->name) ^
                 static_cast<uint64_t>(app().time().frameCount()));
  if (!Contains(match->currentNames(), client.Nickname())) {
    // Eliminated earlier: this peer watches the round.
    view_->RPC("RealPlayerNotQualified", net::RpcMode::AllBuffered);
    if (client.IsMasterClient()) SpawnTheBots();
    return;
  }
  Worn worn = LocalWorn();
  engine::GameObject* own = SpawnCharacter(client.Nickname(), &worn);
  WriteLocalProperties(client.Nickname(), worn);
  if (client.IsMasterClient()) SpawnTheBots();
  if (!own) return;
  auto* ownView = own->GetComponent<net::NetworkView>();
  if (ownView) {
    view_->RPC("ApplySkin", net::RpcMode::AllBuffered, ownView->ViewId(), worn.skin, worn.accessory,
               worn.effect);
  }
  view_->RPC("AddPlayerCount", net::RpcMode::AllBuffered);
}

void SpawnPlayers::LoadCatalogues() {
  ItemFolders folders;
  folders.skin = PATH_SKIN;
  folders.accessory = PATH_ACCESSORY;
  folders.effect = PATH_EFFECT;
  // The game's own folders are read and checked once per App, here at the latest, so that a
  // broken catalogue shows before the round; other folders are read for this scene.
  std::optional<ItemCatalogue> own;
  const ItemCatalogue* catalogue = nullptr;
  if (folders == ItemFolders{}) {
    catalogue = &ItemCatalogue::Of(app());
  } else {
    own = ItemCatalogue::Load(app().resources(), app().templates(), folders);
    for (const auto& problem : own->problems()) {
      app().log().Error("item catalogue: " + FormatProblem(problem));
    }
    catalogue = &*own;
  }
  skinsData.assign(catalogue->skins().begin(), catalogue->skins().end());
  accessorysData.assign(catalogue->accessories().begin(), catalogue->accessories().end());
  effectsData.assign(catalogue->effects().begin(), catalogue->effects().end());
}

// An unknown name is worn as the default skin.
std::shared_ptr<const SkinData> SpawnPlayers::FindSkin(const std::string& name) const {
  auto named =
      FindRecord(skinsData, [&](const auto& skin) { return skin.property.itemName == name; });
  if (named) return named;
  return FindRecord(skinsData, [](const auto& skin) {
    return skin.property.itemId == ItemCatalogue::kDefaultSkinId;
  });
}

// An unknown name is worn as the default effect.
std::shared_ptr<const EffectData> SpawnPlayers::FindEffect(const std::string& name) const {
  auto named =
      FindRecord(effectsData, [&](const auto& effect) { return effect.property.itemName == name; });
  if (named) return named;
  return FindRecord(effectsData, [](const auto& effect) {
    return effect.property.itemId == ItemCatalogue::kDefaultEffectId;
  });
}

SpawnPlayers::Worn SpawnPlayers::LocalWorn() const {
  Worn worn;
  auto* match = match_.Get();
  auto skin = match && match->skinData ? match->skinData : FindSkin("");
  auto effect = match && match->effectData ? match->effectData : FindEffect("");
  if (skin) worn.skin = skin->property.itemName;
  if (match && match->accessoryData) worn.accessory = match->accessoryData->property.itemName;
  if (effect) worn.effect = effect->property.itemName;
  return worn;
}

// The first values stay for the whole match: a later round's scene finds them and writes nothing.
void SpawnPlayers::WriteLocalProperties(const std::string& nickname, const Worn& worn) {
  auto& client = app().Service<net::NetworkService>()->client();
  std::string accountKey = kAccountIdKey + nickname;
  if (!HasProperty(client, *match_.Get(), accountKey)) {
    int32_t account = app().store().GetInt(kStoreAccountIdKey, 0);
    client.SetRoomProperties({{accountKey, net::Value(account)}});
  }
  if (HasProperty(client, *match_.Get(), kSkinKey + nickname)) return;
  net::ValueMap items{{kSkinKey + nickname, net::Value(worn.skin)},
                      {kEffectKey + nickname, net::Value(worn.effect)}};
  if (!worn.accessory.empty()) items.emplace(kAccessoryKey + nickname, net::Value(worn.accessory));
  client.SetRoomProperties(items);
}

// A bot that played an earlier round of the match wears what it wore then; a new one a random
// skin of those not sold on the web, no accessory and the default effect.
SpawnPlayers::Worn SpawnPlayers::BotWorn(const std::string& botName) {
  std::vector<const SkinData*> choices;
  for (const auto& skin : skinsData) {
    if (!skin->property.sellInWeb) choices.push_back(skin.get());
  }
  Worn worn;
  if (!choices.empty()) {
    worn.skin = choices[static_cast<size_t>(botLooks_.Range(0, static_cast<int>(choices.size())))]
                    ->property.itemName;
  } else if (auto fallback = FindSkin("")) {
    worn.skin = fallback->property.itemName;
  }
  for (const auto& effect : effectsData) {
    if (effect->property.itemId != 0) continue;
    worn.effect = effect->property.itemName;
    break;
  }
  auto& client = app().Service<net::NetworkService>()->client();
  if (const std::string* skin = TextProperty(client, *match_.Get(), kSkinKey + botName)) {
    worn.skin = *skin;
    const std::string* accessory = TextProperty(client, *match_.Get(), kAccessoryKey + botName);
    worn.accessory = accessory ? *accessory : std::string();
    if (const std::string* effect = TextProperty(client, *match_.Get(), kEffectKey + botName)) {
      worn.effect = *effect;
    }
    return worn;
  }
  client.SetRoomProperties({{kSkinKey + botName, net::Value(worn.skin)},
                            {kAccessoryKey + botName, net::Value(std::string())},
                            {kEffectKey + botName, net::Value(worn.effect)}});
  return worn;
}

engine::GameObject* SpawnPlayers::SpawnCharacter(const std::string& nickname, const Worn* worn) {
  auto* network = app().Service<net::NetworkService>();
  engine::Vec3 at(app().random().Range(-kSpawnSpread, kSpawnSpread), 0.0f,
                  app().random().Range(-kSpawnSpread, kSpawnSpread));
  // The name tag reads the nickname from the instantiation data on every peer (bots get theirs
  // from SetBotName), the character's look a player's worn items, so that the skin's bonuses hold
  // from the character's first frame on every peer.
  net::ValueList data{net::Value(nickname)};
  if (worn) {
    data.emplace_back(worn->skin);
    data.emplace_back(worn->accessory);
    data.emplace_back(worn->effect);
  }
  engine::GameObject* character =
      network->Instantiate(TemplateName(), at, engine::QuatIdentity(), std::move(data));
  if (!character) {
    app().log().Error("SpawnPlayers: the character template \"" + TemplateName() +
                      "\" could not be spawned");
  }
  return character;
}

void SpawnPlayers::SpawnTheBots() {
  auto* match = match_.Get();
  if (spawnBots || !match || !match->includeBots) return;
  spawnBots = true;
  view_->RPC("AddBotNames", net::RpcMode::AllBuffered);
  // A round run picks the difficulty for every bot; otherwise the template's stands.
  std::string difficulty = app().settings().GetString(kBotDifficultySetting);
  for (size_t i = 0; i < botNames.size(); ++i) {
    Worn worn = BotWorn(botNames[i]);
    // A bot's look is only cosmetic: it runs with its template's speed and jump, which its
    // difficulty is tuned for, so its character carries no items and ApplySkin dresses it.
    engine::GameObject* bot = SpawnCharacter("", nullptr);
    if (!bot) return;
    auto* view = bot->GetComponent<net::NetworkView>();
    if (!view) continue;
    if (auto* movement = bot->GetComponent<PlayerMovement>()) {
      movement->botDificulty = DifficultyNamed(difficulty, movement->botDificulty);
    }
    view_->RPC("AddPlayerCount", net::RpcMode::AllBuffered);
    view_->RPC("SetBotName", net::RpcMode::AllBuffered, view->ViewId(), static_cast<int>(i));
    view_->RPC("ApplySkin", net::RpcMode::AllBuffered, view->ViewId(), worn.skin, worn.accessory,
               worn.effect);
  }
}

bool SpawnPlayers::FromMaster(const net::RPCInfo& info, const char* operation) const {
  auto* network = app().Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  // The relay's stamp, not the current master: a later joiner replays buffered calls that the
  // master of that moment sent, possibly before a hand-over.
  if (info.senderWasMaster) return true;
  app().log().Warning(std::string(operation) + " from actor " + std::to_string(info.sender) +
                      ", who is not the master client, ignored");
  return false;
}

void SpawnPlayers::ReceiveRealPlayerNotQualified(const net::RPCInfo&) {
  RealPlayerNotQualified();
}

void SpawnPlayers::RealPlayerNotQualified() {
  ++realPlayerNotQualified;
}

void SpawnPlayers::AddPlayerCount() {
  if (auto* match = match_.Get()) match->CountRoomPlayer();
}

void SpawnPlayers::ReceiveAddBotNames(const net::RPCInfo& info) {
  if (FromMaster(info, "AddBotNames")) AddBotNames();
}

void SpawnPlayers::AddBotNames() {
  auto* network = app().Service<net::NetworkService>();
  if (!network) return;
  for (const auto& player : network->client().PlayerList()) {
    std::erase(botNames, player.nickname);
  }
}

void SpawnPlayers::ReceiveSetBotName(int botId, int index, const net::RPCInfo& info) {
  if (FromMaster(info, "SetBotName")) SetBotName(botId, index);
}

void SpawnPlayers::SetBotName(int botId, int index) {
  if (index < 0 || static_cast<size_t>(index) >= botNames.size()) {
    app().log().Warning("SetBotName with index " + std::to_string(index) + " for " +
                        std::to_string(botNames.size()) + " bot names, ignored");
    return;
  }
  std::string name = botNames[static_cast<size_t>(index)];
  WhenSpawned(botId, "SetBotName", [this, name](engine::GameObject& bot) {
    if (useCustomActors) bot.SetName("BOT");
    NameTagOf(bot).text = name;
    if (auto* tag = bot.GetComponent<PlayerName>()) {
      tag->useLocalName = false;
      tag->SetPlayerName(name);
    }
    if (auto* movement = bot.GetComponent<PlayerMovement>()) {
      BotController::SetUpBot(*movement, true);
    }
  });
}

void SpawnPlayers::ReceiveApplySkin(int playerId, std::string skinName, std::string accessoryName,
                                    std::string effectName, const net::RPCInfo& info) {
  // Only the character's owner dresses it (the master for its bots).
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* target = network ? network->FindView(playerId) : nullptr;
  if (target && !target->SentByOwner(info)) {
    app().log().Warning("ApplySkin for object " + std::to_string(playerId) + " from actor " +
                        std::to_string(info.sender) + ", who does not own it, ignored");
    return;
  }
  ApplySkin(playerId, skinName, accessoryName, effectName);
}

void SpawnPlayers::ApplySkin(int playerId, const std::string& skinName,
                             const std::string& accessoryName, const std::string& effectName) {
  WhenSpawned(playerId, "ApplySkin", [=, this](engine::GameObject& character) {
    auto* skin = character.GetComponent<PlayerSkin>();
    if (!skin) return;
    skin->mySkinData = FindSkin(skinName);
    skin->myAccessoryData =
        accessoryName.empty() ? nullptr : FindRecord(accessorysData, [&](const auto& accessory) {
          return accessory.property.itemName == accessoryName;
        });
    skin->myEffectData = FindEffect(effectName);
    skin->ApplySkin();
    app().log().Info("Player's skin name set to: " + skinName);
  });
}

engine::GameObject* SpawnPlayers::FindCharacter(int id) const {
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* view = network ? network->FindView(id) : nullptr;
  return view ? &view->gameObject() : nullptr;
}

void SpawnPlayers::WhenSpawned(int id, const char* operation,
                               std::function<void(engine::GameObject&)> apply) {
  if (engine::GameObject* character = FindCharacter(id)) {
    apply(*character);
    return;
  }
  StartRoutine(AwaitCharacter(id, operation, std::move(apply)));
}

// A peer that joins later receives the buffered calls about a character before the character
// itself may be built.
engine::Routine SpawnPlayers::AwaitCharacter(int id, std::string operation,
                                             std::function<void(engine::GameObject&)> apply) {
  double deadline = app().time().time() + kCharacterWaitSeconds;
  // A frame-by-frame loop rather than Until: g++ 12 destroys the predicate held by the awaited
  // temporary a second time when the routine is stopped during the wait.
  while (!FindCharacter(id) && app().time().time() <= deadline) co_await engine::NextFrame();
  engine::GameObject* character = FindCharacter(id);
  if (!character) {
    app().log().Warning(operation + " for unknown object " + std::to_string(id) + ", ignored");
    co_return;
  }
  apply(*character);
}

void SpawnPlayers::Update() {
  if (start || !view_) return;
  auto* match = match_.Get();
  auto* network = app().Service<net::NetworkService>();
  if (!match || !network || !network->client().InRoom()) return;
  auto characters = app().FindObjectsWithTag("Player");
  for (auto* character : characters) RememberPlayer(*character);
  if (characters.size() == match->currentNames().size()) {
    app().log().Warning("SpawnPlayers: all " + std::to_string(characters.size()) +
                        " characters are on the course");
    PlaceEveryone();
    return;
  }
  // A participant whose character never comes must not keep everyone else off the start.
  if (app().time().time() - startedAt_ < spawnWaitSeconds || characters.empty()) return;
  app().log().Warning("SpawnPlayers: " + std::to_string(characters.size()) + " of " +
                      std::to_string(match->currentNames().size()) +
                      " characters after the wait; placing those present");
  PlaceEveryone();
}

void SpawnPlayers::PlaceEveryone() {
  auto* network = app().Service<net::NetworkService>();
  if (network && network->client().IsMasterClient()) AssignSpawnPoints();
  spawnComplete.Invoke();
  start = true;
}

void SpawnPlayers::AssignSpawnPoints() {
  auto characters = app().FindObjectsWithTag("Player");
  if (characters.size() > spawnPoints.size()) {
    app().log().Error("SpawnPlayers: " + std::to_string(characters.size()) +
                      " characters but only " + std::to_string(spawnPoints.size()) +
                      " spawn points; the rest stay where they were spawned");
  }
  size_t n = std::min(characters.size(), spawnPoints.size());
  for (size_t i = 0; i < n; ++i) {
    auto* view = characters[i]->GetComponent<net::NetworkView>();
    if (!view) continue;
    view_->RPC("SetPlayerSpawn", net::RpcMode::AllBufferedViaServer, view->ViewId(),
               static_cast<int>(i));
  }
}

void SpawnPlayers::ReceiveSetPlayerSpawn(int playerId, int index, const net::RPCInfo& info) {
  if (FromMaster(info, "SetPlayerSpawn")) SetPlayerSpawn(playerId, index);
}

void SpawnPlayers::SetPlayerSpawn(int playerId, int index) {
  if (index < 0 || static_cast<size_t>(index) >= spawnPoints.size()) {
    app().log().Warning("SetPlayerSpawn with index " + std::to_string(index) + " for " +
                        std::to_string(spawnPoints.size()) + " spawn points, ignored");
    return;
  }
  SpawnPoint point = spawnPoints[static_cast<size_t>(index)];
  WhenSpawned(playerId, "SetPlayerSpawn", [point](engine::GameObject& character) {
    character.transform().SetPosition(point.position);
    character.transform().SetRotation(point.rotation);
    if (auto* body = character.GetComponent<engine::Rigidbody>()) {
      body->SetPosition(point.position);
      body->SetRotation(point.rotation);
    }
  });
}

}  // namespace game
