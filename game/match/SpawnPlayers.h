#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "game/items/AccessoryData.h"
#include "game/items/EffectData.h"
#include "game/items/SkinData.h"

namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class PlayerMovement;
class RunTimeManager;

// One start position of a course, written in scene files as
// {"position": [x, y, z], "rotation": [pitch, yaw, roll]}.
struct SpawnPoint {
  engine::Vec3 position{0.0f};
  engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
void to_json(nlohmann::json& j, const SpawnPoint& point);
void from_json(const nlohmann::json& j, SpawnPoint& point);

// Puts every participant of the round in the scene: each peer spawns its own player's character,
// the master client one per bot of the match list and names them, every character is dressed
// with its skin, accessory and effect on every peer, and once every character exists (or the
// wait for a missing one is over) the master gives each one a spawn point. The room keeps who
// wore what per nickname for the whole match. Needs a network view on its object.
class SpawnPlayers : public engine::Component {
 public:
  // The App setting ("hard", "medium" or "easy") that drives every bot this spawner makes; unset,
  // each bot keeps what its character template says.
  static constexpr const char* kBotDifficultySetting = "bots.difficulty";
  // Room property keys, each followed by a nickname.
  static constexpr const char* kAccountIdKey = "PlayerAccount_Id";
  static constexpr const char* kSkinKey = "Skin_";
  static constexpr const char* kAccessoryKey = "Accessory_";
  static constexpr const char* kEffectKey = "Effect_";
  // The local store key of the player's backend account id.
  static constexpr const char* kStoreAccountIdKey = "Account_Id";

  void Awake() override;
  void Start() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("playerPrefab", playerPrefab)("spawnPoints", spawnPoints)("PATH_SKIN", PATH_SKIN)(
        "PATH_ACCESSORY", PATH_ACCESSORY)("PATH_EFFECT", PATH_EFFECT)(
        "PATH_CUSTOM_PREFAB", PATH_CUSTOM_PREFAB)("useCustomActors", useCustomActors)(
        "spawnWaitSeconds", spawnWaitSeconds);
  }

  // Receivers of the calls, on every peer.
  void RealPlayerNotQualified();
  void AddPlayerCount();
  void AddBotNames();
  void SetBotName(int botId, int index);
  void ApplySkin(int playerId, const std::string& skinName, const std::string& accessoryName,
                 const std::string& effectName);
  void SetPlayerSpawn(int playerId, int index);

  std::string playerPrefab = "Player";
  std::vector<SpawnPoint> spawnPoints;
  // The folders under resources of the records the characters are dressed from.
  std::string PATH_SKIN = "DATA/Skin Data";
  std::string PATH_ACCESSORY = "DATA/Accessory Data";
  std::string PATH_EFFECT = "DATA/Effect Data";
  // The template spawned instead of playerPrefab when useCustomActors is set.
  std::string PATH_CUSTOM_PREFAB = "CustomActors/Player";
  bool useCustomActors = false;
  // The records of those folders, read when the spawner is made.
  std::vector<std::shared_ptr<const SkinData>> skinsData;
  std::vector<std::shared_ptr<const AccessoryData>> accessorysData;
  std::vector<std::shared_ptr<const EffectData>> effectsData;
  bool start = false;
  int realPlayerNotQualified = 0;
  bool spawnBots = false;
  // Invoked on every peer once the spawn points are given out (every character is there, or the
  // wait for a missing one is over).
  engine::Event<> spawnComplete;
  std::vector<std::string> botNames;
  // How long the master waits for every participant's character before it places the ones
  // present: a peer that never builds its character must not leave the others unplaced.
  double spawnWaitSeconds = 15.0;

 private:
  std::string TemplateName() const;
  void LoadCatalogues();
  std::shared_ptr<const SkinData> FindSkin(const std::string& name) const;
  std::shared_ptr<const EffectData> FindEffect(const std::string& name) const;
  // Worn item names: skin, accessory ("" for none), effect.
  struct Worn {
    std::string skin;
    std::string accessory;
    std::string effect;
  };
  engine::GameObject* SpawnCharacter(const std::string& nickname, const Worn* worn);
  Worn LocalWorn() const;
  Worn BotWorn(const std::string& botName);
  void WriteLocalProperties(const std::string& nickname, const Worn& worn);
  void SpawnTheBots();
  void AssignSpawnPoints();
  bool FromMaster(const net::RPCInfo& info, const char* operation) const;
  engine::GameObject* FindCharacter(int id) const;
  // Runs apply on the character with network id `id` now, or once it has been built here.
  void WhenSpawned(int id, const char* operation, std::function<void(engine::GameObject&)> apply);
  engine::Routine AwaitCharacter(int id, std::string operation,
                                 std::function<void(engine::GameObject&)> apply);
  void ReceiveRealPlayerNotQualified(const net::RPCInfo& info);
  void ReceiveAddBotNames(const net::RPCInfo& info);
  void ReceiveSetBotName(int botId, int index, const net::RPCInfo& info);
  void ReceiveSetPlayerSpawn(int playerId, int index, const net::RPCInfo& info);
  void ReceiveApplySkin(int playerId, std::string skinName, std::string accessoryName,
                        std::string effectName, const net::RPCInfo& info);
  void PlaceEveryone();

  net::NetworkView* view_ = nullptr;
  engine::Ref<RunTimeManager> match_;
  double startedAt_ = 0.0;
  engine::Random botLooks_;
};

}  // namespace game
