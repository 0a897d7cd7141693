#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/items/AccessoryData.h"
#include "game/items/AnimationData.h"
#include "game/items/EffectData.h"
#include "game/items/EmoteData.h"
#include "game/items/SkinData.h"
#include "game/match/BotNameList.h"
#include "game/match/MapData.h"
#include "game/match/RoundResult.h"
#include "game/match/TournamentItem.h"
#include "game/round/GameModeType.h"
#include "net/protocol/Value.h"

namespace engine {
class GameObject;
}
namespace net {
class NetworkService;
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class Round;

// The match state that carries a match from scene to scene: the map catalogue, the match list
// and the qualified list, the room-level switches of the match, the arrival counter of the
// current map scene and the loading overlay. One per App; it survives every scene load.
class RunTimeManager : public engine::Component {
 public:
  static constexpr const char* kMapDataPath = "DATA/Map Data";
  static constexpr const char* kBotNamesPath = BotNameList::kPath;
  // The scenes a round moves the match on to.
  static constexpr const char* kNoQualifierScene = "MapLoader";    // a new map for the same list
  static constexpr const char* kNextRoundScene = "Qualification";  // the qualified play on
  static constexpr const char* kFinalScene = "Winner";             // few enough for the crown
  static constexpr const char* kLostConnectionScene = "Loading";

  void Awake() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("TESTING_MAP", TESTING_MAP)("maxPlayerWin", maxPlayerWin)("includeBots", includeBots)(
        "loadingScreenPrefab", loadingScreenPrefab);
  }

  // The App's instance, or null.
  static RunTimeManager* Instance();

  // Every active map record under "DATA/Map Data", in the loader's order.
  std::vector<MapData> GetAllMapsData() const;
  // The match list from the room's players, in the room's order; with bots, the master client
  // draws a name of the bot name list for every empty seat of the room and sends the draw as one
  // list under a new generation (PUNSetBotNames); every peer replaces its bots with it.
  void UpdateMaxPlayers();
  // The room's bot name list, read on first use.
  const BotNameList& RoomBotNames();
  // Receiver of a drawn bot name: the entry `index` of this peer's list joins the match list; an
  // index outside the list is ignored.
  void PUNAddBotNames(int index);
  // Receiver of a whole draw: the match list becomes the room's players, then the entries
  // `indices` of this peer's list (an index outside it is left out). A draw of an older
  // generation than the last applied is ignored; a new room starts the count again.
  void PUNSetBotNames(int32_t generation, const std::vector<int32_t>& indices);
  int32_t botNamesGeneration() const { return botGeneration_; }
  // Room properties that record a nickname's account or look ("Skin_" + nickname, ...) are
  // written by that nickname's own peer, or by the master client for a bot. A value another peer
  // wrote, seen arriving here, is not to be read as that nickname's.
  bool IsRecordTrusted(const std::string& key) const { return !untrustedRecords_.count(key); }
  void AddBotName(const std::string& name);
  int GetRealPlayersInMatch() const;
  void IncrementJoin();
  void IncrementPlayerJoinMap(const net::RPCInfo& info);
  void ShowLoadingScreen(bool show);
  bool CanRewardCrown() const;
  void SwitchMasterClient();
  void ExitMatch();
  const MapData* FindMap(const std::string& mapName) const;

  // The local player's round result for the backend. Runs here rather than on the round
  // controller so that the scene change that follows a round cannot cut it short.
  void StartResultReport(std::string mapName, GameModeType mode);
  size_t ReportsInFlight() const;
  // The position the backend is told: FinishLine rounds the 1-based place in the qualified
  // list, other rounds 1 for a qualifier; 0 when the local player did not qualify.
  int ResultNumber(GameModeType mode) const;
  const std::string& LocalNickname() const;

  // The one choice of where a match goes after a round, from how many qualified.
  std::string ChooseNextScene() const;
  // A round's lists are settled: its result is recorded and the next scene chosen.
  std::string SettleRound(const std::string& map, GameModeType kind, int quota);
  // The qualified characters go on to the final scene: kept through the scene load, the others
  // dropped from the list of characters.
  void CarryFinalists();
  // The room's connection is gone: the match ends and the game goes back to the loading scene.
  void LeaveForLostConnection();

  void RecordRound(RoundResult result);
  std::optional<RoundResult> lastRound;
  engine::Event<const RoundResult&> roundRecorded;

  // The local player's worn items, as the wardrobe sets them; unset, the catalogue's defaults (no
  // accessory) are worn.
  std::shared_ptr<const SkinData> skinData;
  std::shared_ptr<const AccessoryData> accessoryData;
  std::vector<std::shared_ptr<const EmoteData>> emoteData;
  std::shared_ptr<const AnimationData> animData;
  std::shared_ptr<const EffectData> effectData;

  // Designer fields.
  std::string TESTING_MAP;  // name of a map that is always loaded when set
  int maxPlayerWin = 3;
  bool includeBots = true;
  std::string loadingScreenPrefab = "LoadingOverlay";

  // The match list: who plays the match's rounds, in the room's order, then the bots.
  const std::vector<std::string>& currentNames() const { return currentNames_; }
  void UseMatchList(std::vector<std::string> names);
  // The qualified list of the round being played, in order of qualification.
  const std::vector<std::string>& qualifiedNames() const { return qualifiedNames_; }
  void AddQualified(const std::string& name);
  // The round's settled list replaces what was recorded.
  void SettleQualified(std::vector<std::string> names);
  // The characters of the match list in the current map scene.
  const std::vector<engine::Ref<engine::GameObject>>& currentPlayersObj() const {
    return currentPlayersObj_;
  }
  // The characters of the round's participants, in match-list order.
  void CollectCharacters(const Round& round);
  // The characters a scene shows for the match list (the qualification's display characters).
  void UseCharacters(std::vector<engine::Ref<engine::GameObject>> characters);
  // The qualified go on to the next round: they become the match list, in order of qualification,
  // and the qualified list and the characters are cleared.
  void NarrowToQualified();
  // A name leaves the match list; characters already destroyed leave the list of characters.
  void RemovePlayer(const std::string& name);
  // A character leaves the list (the podium shows only the winner of two finalists).
  void DropCharacter(const engine::GameObject& character);
  // Arrivals in the current map scene, counted until the countdown starts.
  int joinMap() const { return joinMap_; }
  void CountArrival() { ++joinMap_; }
  void RestartArrivals() { joinMap_ = 0; }
  // The characters spawned into the current map scene.
  int currentRoom_PlayerCount() const { return currentRoom_PlayerCount_; }
  void CountRoomPlayer() { ++currentRoom_PlayerCount_; }
  void ResetRoomPlayerCount() { currentRoom_PlayerCount_ = 0; }

  int MaxPlayers = 0;
  std::optional<MapData> targetMap;
  std::vector<MapData> mapsData;
  bool disconnected = false;
  // The room in which this peer was handed the master role by another; there it does not hand
  // the role on for lag, since the peers of a room lag alike more often than not and the role
  // would go round and round, every move delaying the round's decisions.
  std::string masterReceivedInRoom;
  bool customMaps = false;
  bool isTournament = false;
  // The tournament being played, when isTournament.
  std::optional<TournamentItem> ActiveTournament;
  bool hasIncreaseJoin = true;
  engine::Ref<engine::GameObject> uiLoadingScreen;

  // Retry delays of the result report: the first wait, doubled per failure up to the cap.
  double reportFirstDelaySeconds = 2.0;
  double reportMaxDelaySeconds = 60.0;

 private:
  void ReceiveBotNameIndex(int index, const net::RPCInfo& info);
  // The entry `index` of the room's bot name list; an index outside it is logged as the call's,
  // with what became of it, and gives null.
  const std::string* BotNameAt(int index, const char* call, const char* outcome);
  void ReceiveBotNameList(int32_t generation, std::vector<int32_t> indices,
                          const net::RPCInfo& info);
  void CheckRecordWriters(const net::ValueMap& changes, int32_t sender);
  engine::Routine ReportRoutine(std::string mapName, GameModeType mode);
  net::NetworkService* Network() const;
  net::NetworkView* View() const;

  std::vector<engine::RoutineHandle> reports_;
  std::vector<std::string> currentNames_;
  std::vector<std::string> qualifiedNames_;
  std::vector<engine::Ref<engine::GameObject>> currentPlayersObj_;
  int joinMap_ = 0;
  int currentRoom_PlayerCount_ = 0;
  std::set<std::string> untrustedRecords_;
  std::optional<BotNameList> botNameList_;
  int propertiesListener_ = 0;
  int leftListener_ = 0;
  int masterListener_ = 0;
  int32_t botGeneration_ = 0;
  int quitListener_ = 0;
};

}  // namespace game
