/*
 * Holds the match state that outlives single scenes: who plays, who has qualified, which
 * characters stand for them and what the last round decided. UpdateMaxPlayers builds the match
 * list from the room and the master's bot draw, rounds add to the qualified names, SettleRound
 * turns both lists into a result, and NarrowToQualified makes the qualified names the next match
 * list. MaxPlayers is kept equal to the length of the match list, so changes to that list must go
 * through methods that update both. Network listeners and calls keep the state in step with the
 * room, and result reports run as routines beside it.
 */
#include "game/match/RunTimeManager.h"

#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Singleton.h"
#include "engine/core/Store.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "game/account/backend/BackendReply.h"
#include "game/match/MatchBackend.h"
#include "game/match/MatchRpc.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
#include "game/round/RoundRules.h"
#include "game/rounds/RoundKinds.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {
constexpr const char* kTournamentKey = "Current_Tournament";
constexpr const char* kTournamentIdKey = "Current_Tournament_Id";
// LocalNickname returns a reference, so the fallback must be an object that lives as long as the
// program.
const std::string kNoName;
// The room properties that speak for one nickname: the prefix, then the nickname.
constexpr const char* kRecordPrefixes[] = {"PlayerAccount_Id", "Skin_", "Accessory_", "Effect_"};
}  // namespace

RunTimeManager* RunTimeManager::Instance() {
  return engine::Instance<RunTimeManager>();
}

void RunTimeManager::Awake() {
  // A duplicate that fails to claim the instance stops here, before it registers calls or
  // listeners that would handle each event twice.
  if (!engine::ClaimInstance(*this)) return;
  if (auto* view = View()) {
    view->RegisterRpc(rpc::kIncrementPlayerJoinMap, *this, &RunTimeManager::IncrementPlayerJoinMap);
    view->RegisterRpc(BotNameList::kAddRpc, *this, &RunTimeManager::ReceiveBotNameIndex);
    view->RegisterRpc(BotNameList::kSetRpc, *this, &RunTimeManager::ReceiveBotNameList);
  }
  app().DontDestroyOnLoad(gameObject());
  mapsData = GetAllMapsData();
  // A master that quits leaves the room without one until the relay notices; it names another
  // on its way out, sent at once since no frame follows.
  quitListener_ = app().quitting.AddListener([this] {
    auto* network = Network();
    if (!network || !network->client().IsMasterClient()) return;
    app().log().Info("match: quitting as the master; handing the role over");
    SwitchMasterClient();
    network->client().Flush();
  });
  if (auto* network = Network()) {
    propertiesListener_ = network->propertiesChanged.AddListener(
        [this](const net::ValueMap& changes, int32_t sender) {
          CheckRecordWriters(changes, sender);
        });
    // Generations count within one room: the next room's master starts from nothing.
    leftListener_ = network->leftRoom.AddListener([this] { botGeneration_ = 0; });
    masterListener_ = network->masterSwitched.AddListener([this](int32_t actor) {
      auto& client = Network()->client();
      const net::CurrentRoomState* room = client.CurrentRoom();
      // Only a switch that names this peer is noted, together with the room it happened in, so the
      // note can be told apart from one made in an earlier room.
      if (room && actor == client.LocalActor()) masterReceivedInRoom = room->name;
    });
  }
}

void RunTimeManager::OnDestroy() {
  reports_.clear();
  if (quitListener_) app().quitting.RemoveListener(quitListener_);
  // The three network listeners are added together in Awake, so propertiesListener_ stands for all
  // of them. A duplicate that never added any skips this block.
  if (auto* network = Network(); network && propertiesListener_) {
    network->propertiesChanged.RemoveListener(propertiesListener_);
    network->leftRoom.RemoveListener(leftListener_);
    network->masterSwitched.RemoveListener(masterListener_);
  }
}

// Checks who wrote each room property that belongs to one nickname. Skin_Bot07, for example, is
// accepted from the actor nicknamed Bot07 or, when no player in the room has that name, from the
// master on the bot's behalf. Other writers get the key entered in untrustedRecords_; the property
// itself is not changed here.
void RunTimeManager::CheckRecordWriters(const net::ValueMap& changes, int32_t sender) {
  auto* network = Network();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  if (!room) return;
  // This is null when the sender is no longer in the room, and the write then cannot count as the
  // player's own.
  const net::PlayerInfo* writer = network->client().FindPlayer(sender);
  for (const auto& [key, value] : changes) {
    std::string nickname;
    for (const char* prefix : kRecordPrefixes) {
      if (key.rfind(prefix, 0) == 0) nickname = key.substr(std::string(prefix).size());
    }
    // Keys without one of the prefixes, or with nothing after it, speak for no nickname and are
    // passed over.
    if (nickname.empty()) continue;
    bool isPlayer = std::any_of(room->players.begin(), room->players.end(),
                                [&](const net::PlayerInfo& p) { return p.nickname == nickname; });
    bool own = writer && writer->nickname == nickname;
    bool masterForBot = !isPlayer && sender == room->master;
    if (own || masterForBot) {
      // An accepted write lifts an earlier mark, so the set reflects the latest write of each key.
      untrustedRecords_.erase(key);
      continue;
    }
    untrustedRecords_.insert(key);
    app().log().Warning("Room property " + key + " from actor " + std::to_string(sender) +
                        ", who is not its player, ignored");
  }
}

net::NetworkService* RunTimeManager::Network() const {
  return app().Service<net::NetworkService>();
}

net::NetworkView* RunTimeManager::View() const {
  return GetComponent<net::NetworkView>();
}

std::vector<MapData> RunTimeManager::GetAllMapsData() const {
  auto all = app().resources().LoadAll<MapData>(kMapDataPath);
  std::erase_if(all, [](const MapData& map) { return !map.isActive; });
  return all;
}

// The pointer leads into mapsData and goes stale when that list is loaded again, as ExitMatch
// does; copy the map to keep it longer.
const MapData* RunTimeManager::FindMap(const std::string& mapName) const {
  auto it = std::find_if(mapsData.begin(), mapsData.end(),
                         [&](const MapData& map) { return map.mapName == mapName; });
  return it == mapsData.end() ? nullptr : &*it;
}

// Rebuilds the match list from the players in the room. Peers other than the master stop there and
// get their bots by remote call; the master goes on to draw names for the empty seats.
void RunTimeManager::UpdateMaxPlayers() {
  currentNames_.clear();
  if (auto* network = Network(); network && network->client().InRoom()) {
    for (const auto& player : network->client().PlayerList()) {
      currentNames_.push_back(player.nickname);
    }
  }
  MaxPlayers = static_cast<int>(currentNames_.size());
  auto* network = Network();
  if (!network || !network->client().IsMasterClient()) return;
  const net::CurrentRoomState* room = network->client().CurrentRoom();
  size_t seats = room && includeBots ? room->options.maxPlayers : 0;
  // The comparison keeps the unsigned subtraction from wrapping when there are more names than
  // seats. Ten seats and four players give 6; without a room or with includeBots off, seats is 0
  // and so is the result.
  size_t empty = seats > currentNames_.size() ? seats - currentNames_.size() : 0;
  // An empty draw still goes out once bots were drawn in this room: it takes them back from
  // every peer, also from one whose earlier draw is still on its way.
  if (empty == 0 && botGeneration_ == 0) return;
  // One past any draw seen, so a master that took the role over outranks its predecessor's.
  int32_t generation = botGeneration_ + 1;
  // Stored before the draw is applied. PUNSetBotNames turns away only lower generations, so this
  // peer's own list with the equal number still passes.
  botGeneration_ = generation;
  if (auto* view = View()) {
    RoomBotNames().SendFilling(*view, currentNames_, empty, app().random(), generation);
    return;
  }
  // Without a view there is nobody to send to, so the same kind of draw is applied directly on
  // this peer.
  std::vector<int> picks = RoomBotNames().DrawFilling(currentNames_, empty, app().random());
  PUNSetBotNames(generation, std::vector<int32_t>(picks.begin(), picks.end()));
}

const BotNameList& RunTimeManager::RoomBotNames() {
  // Loaded on first use and then kept, so pointers handed out by BotNameAt stay valid between
  // calls.
  if (!botNameList_) botNameList_ = BotNameList::Load(app());
  return *botNameList_;
}

void RunTimeManager::ReceiveBotNameIndex(int index, const net::RPCInfo& info) {
  // The master fills the seats.
  if (!info.senderWasMaster) {
    app().log().Warning(std::string(BotNameList::kAddRpc) + " from actor " +
                        std::to_string(info.sender) + ", who is not the master client, ignored");
    return;
  }
  PUNAddBotNames(index);
}

void RunTimeManager::ReceiveBotNameList(int32_t generation, std::vector<int32_t> indices,
                                        const net::RPCInfo& info) {
  if (!info.senderWasMaster) {
    app().log().Warning(std::string(BotNameList::kSetRpc) + " from actor " +
                        std::to_string(info.sender) + ", who is not the master client, ignored");
    return;
  }
  PUNSetBotNames(generation, indices);
}

// Replaces the whole match list with the room's players followed by the drawn bots. After
// generation 3 has been taken, a late list of generation 2 is dropped, while another 3 is applied
// again. Because the list is rebuilt rather than extended, a repeated call adds no name twice.
void RunTimeManager::PUNSetBotNames(int32_t generation, const std::vector<int32_t>& indices) {
  if (generation < botGeneration_) {
    app().log().Info(std::string(BotNameList::kSetRpc) + " of generation " +
                     std::to_string(generation) + " after " + std::to_string(botGeneration_) +
                     ", ignored");
    return;
  }
  botGeneration_ = generation;
  std::vector<std::string> names;
  if (auto* network = Network(); network && network->client().InRoom()) {
    // Players go in first, as this peer sees the room now, so a bot that shares a player's
    // nickname is the one left out below.
    for (const auto& player : network->client().PlayerList()) names.push_back(player.nickname);
  }
  for (int32_t index : indices) {
    // An index outside the list costs only that one bot; the rest of the draw is still used.
    const std::string* name = BotNameAt(index, BotNameList::kSetRpc, "left out");
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) {
      names.push_back(*name);
    }
  }
  UseMatchList(std::move(names));
}

void RunTimeManager::PUNAddBotNames(int index) {
  if (const std::string* name = BotNameAt(index, BotNameList::kAddRpc, "ignored")) {
    AddBotName(*name);
  }
}

// Returns null after logging when the index has no name. `outcome` is just the end of the log
// line, and the caller has to act on it by skipping the name.
const std::string* RunTimeManager::BotNameAt(int index, const char* call, const char* outcome) {
  const std::string* name = RoomBotNames().At(index);
  if (name) return name;
  app().log().Warning(std::string(call) + " with index " + std::to_string(index) + " for " +
                      std::to_string(RoomBotNames().names().size()) + " bot names, " + outcome);
  return nullptr;
}

void RunTimeManager::UseMatchList(std::vector<std::string> names) {
  currentNames_ = std::move(names);
  MaxPlayers = static_cast<int>(currentNames_.size());
}

void RunTimeManager::AddQualified(const std::string& name) {
  qualifiedNames_.push_back(name);
}

void RunTimeManager::SettleQualified(std::vector<std::string> names) {
  qualifiedNames_ = std::move(names);
}

// Follows the order of the match list. Names without a participant in the round are skipped, so
// the result can be shorter than the list and positions in the two need not match.
void RunTimeManager::CollectCharacters(const Round& round) {
  currentPlayersObj_.clear();
  for (const auto& name : currentNames_) {
    if (Participant* participant = round.Find(name)) {
      currentPlayersObj_.push_back(participant->Character().ref());
    }
  }
}

void RunTimeManager::UseCharacters(std::vector<engine::Ref<engine::GameObject>> characters) {
  currentPlayersObj_ = std::move(characters);
}

void RunTimeManager::NarrowToQualified() {
  currentPlayersObj_.clear();
  // The qualified names are copied into the match list before they are cleared; the other order
  // would leave both empty. With 12 of 20 names qualified, MaxPlayers becomes 12 and the next
  // round starts with nobody qualified. Character references were dropped above and have to be
  // collected again.
  UseMatchList(qualifiedNames_);
  qualifiedNames_.clear();
}

void RunTimeManager::RemovePlayer(const std::string& name) {
  std::erase(currentNames_, name);
  MaxPlayers = static_cast<int>(currentNames_.size());
  // Characters are removed by whether they are gone or being destroyed, not by name, so one that
  // is still alive stays listed until DropCharacter is called for it.
  std::erase_if(currentPlayersObj_, [](const engine::Ref<engine::GameObject>& ref) {
    return !ref || ref->destroying();
  });
}

void RunTimeManager::DropCharacter(const engine::GameObject& character) {
  std::erase_if(currentPlayersObj_, [&](const engine::Ref<engine::GameObject>& ref) {
    return ref.Get() == &character;
  });
}

void RunTimeManager::AddBotName(const std::string& name) {
  currentNames_.push_back(name);
  MaxPlayers = static_cast<int>(currentNames_.size());
}

// Counts room players whose nickname is still on the match list. Bots drawn for empty seats have
// no entry in the room, and players who are out of the match are not on the list, so neither adds
// to the count.
int RunTimeManager::GetRealPlayersInMatch() const {
  auto* network = Network();
  if (!network || !network->client().InRoom() || currentNames_.empty()) return 0;
  int count = 0;
  for (const auto& player : network->client().PlayerList()) {
    if (std::find(currentNames_.begin(), currentNames_.end(), player.nickname) !=
        currentNames_.end()) {
      ++count;
    }
  }
  return count;
}

void RunTimeManager::IncrementJoin() {
  // Lowered before the call goes out, because the handler raises it; the other order could wipe
  // out an answer that had already arrived.
  hasIncreaseJoin = false;
  if (auto* view = View()) view->RPC(rpc::kIncrementPlayerJoinMap, net::RpcMode::All);
}

void RunTimeManager::IncrementPlayerJoinMap(const net::RPCInfo&) {
  hasIncreaseJoin = true;
  ++joinMap_;
}

void RunTimeManager::ShowLoadingScreen(bool show) {
  if (show) {
    // An overlay that is already up is kept, so repeated calls do not stack a second one.
    if (uiLoadingScreen) return;
    engine::GameObject* canvas = app().Find("Canvas");
    engine::GameObject* overlay =
        app().Instantiate(loadingScreenPrefab, engine::Vec3(0.0f), engine::QuatIdentity(), canvas);
    // The open and close animations are the template's clip player's, when it has them.
    if (!overlay) return;
    uiLoadingScreen = overlay->ref();
    if (auto* clips = overlay->GetComponent<engine::ClipPlayer>()) clips->Play("LoadingScreenOpen");
    return;
  }
  if (!uiLoadingScreen) return;
  // While it closes, the screen under it takes clicks again.
  for (auto* graphic : uiLoadingScreen->GetComponentsInChildren<engine::Graphic>(true)) {
    graphic->raycastTarget = false;
  }
  if (auto* clips = uiLoadingScreen->GetComponent<engine::ClipPlayer>()) {
    clips->Play("LoadingScreenClose");
  }
  // The half second leaves the closing clip time to play. The reference is dropped at once, so a
  // new overlay can be opened while the old one is still closing.
  app().Destroy(*uiLoadingScreen.Get(), 0.5f);
  uiLoadingScreen.Reset();
}

// The checks run from strongest to weakest: a tournament grants the crown whatever the room looks
// like, and so does having no room. A non-empty customMaps text then refuses it, and at last the
// seat count decides, so a room for 20 grants it and a room for 10 does not.
bool RunTimeManager::CanRewardCrown() const {
  if (isTournament) return true;
  auto* network = Network();
  if (!network || !network->client().InRoom()) return true;
  const auto* room = network->client().CurrentRoom();
  auto it = room->options.properties.find("customMaps");
  if (it != room->options.properties.end()) {
    if (const auto* text = it->second.Get<std::string>(); text && !text->empty()) return false;
  }
  return room->options.maxPlayers != 10;
}

void RunTimeManager::SwitchMasterClient() {
  auto* network = Network();
  if (!network) return;
  auto& client = network->client();
  if (!client.IsConnectedAndReady() || !client.InRoom()) return;
  const auto& players = client.PlayerList();
  if (players.size() < 2) return;
  // A uniform draw among the others is the same as drawing until someone else comes up.
  std::vector<int32_t> others;
  for (const auto& player : players) {
    if (player.actor != client.CurrentRoom()->master) others.push_back(player.actor);
  }
  if (others.empty()) return;
  // The pick is used as an index, so this relies on Range leaving out its upper bound: three
  // others give 0, 1 or 2.
  int pick = app().random().Range(0, static_cast<int>(others.size()));
  client.SetMasterClient(others[static_cast<size_t>(pick)]);
}

// Returns the match state to its starting values so the next match inherits no names, characters
// or options. botGeneration_ is not touched here, as it belongs to the room and is reset when the
// room is left. lastRound also stays.
void RunTimeManager::ExitMatch() {
  auto& store = app().store();
  // The store is written only when a tournament entry was there to remove.
  if (store.HasKey(kTournamentKey)) {
    store.DeleteKey(kTournamentKey);
    store.DeleteKey(kTournamentIdKey);
    store.Save();
  }
  if (auto* network = Network()) network->ClearTemplateCache();
  currentNames_.clear();
  qualifiedNames_.clear();
  currentPlayersObj_.clear();
  currentRoom_PlayerCount_ = 0;
  MaxPlayers = 0;
  customMaps = false;
  includeBots = true;
  // Every map, active or not: each match start reads the active ones again.
  mapsData = app().resources().LoadAll<MapData>(kMapDataPath);
}

const std::string& RunTimeManager::LocalNickname() const {
  auto* network = Network();
  return network ? network->client().Nickname() : kNoName;
}

// Gives 0 when the local player did not qualify. Otherwise the 1-based position goes through the
// rules of the mode: the third name has index 2 and is passed to ResultPlace as 3.
int RunTimeManager::ResultNumber(GameModeType mode) const {
  const std::string& me = LocalNickname();
  auto it = std::find(qualifiedNames_.begin(), qualifiedNames_.end(), me);
  if (it == qualifiedNames_.end()) return 0;
  return RulesFor(mode).ResultPlace(static_cast<int>(it - qualifiedNames_.begin()) + 1);
}

void RunTimeManager::StartResultReport(std::string mapName, GameModeType mode) {
  // Handles of finished reports are cleared out on each start, so the list holds little more than
  // the reports still under way.
  std::erase_if(reports_, [](const engine::RoutineHandle& h) { return !h.Running(); });
  reports_.push_back(StartRoutine(ReportRoutine(std::move(mapName), mode)));
}

size_t RunTimeManager::ReportsInFlight() const {
  return static_cast<size_t>(
      std::count_if(reports_.begin(), reports_.end(),
                    [](const engine::RoutineHandle& h) { return h.Running(); }));
}

// Sends one round result and repeats it until it is accepted or refused. The map name is taken by
// value because the routine outlives the call that started it.
engine::Routine RunTimeManager::ReportRoutine(std::string mapName, GameModeType mode) {
  FormFields form{{"map_name", mapName}};
  double delay = reportFirstDelaySeconds;
  // The wait before the first send gives the lists time to settle, since the place is read right
  // after it.
  co_await engine::Seconds{delay};
  // The place is taken once, when the lists are settled; a retry in a later scene must not
  // read lists that the next scene has already narrowed.
  const int n = ResultNumber(mode);
  const std::string path = "/api/user/finishmap/" + std::to_string(n);
  for (;;) {
    BackendReply reply = MatchBackend::Of(app()).PostForm(path, form);
    const engine::HttpResponse& response = co_await reply;
    // The common reply handling logs the lines every backend request logs; the body of this
    // reply is not read further.
    HandleReply(app().log(), engine::HttpMethod::Post, response);
    if (!response.Failed()) co_return;
    // Only a 4xx reply ends the report here. Transport failures and other failed statuses go on to
    // the retry below, which has no limit on attempts.
    if (!response.transportFailed && response.status >= 400 && response.status < 500) {
      // The backend refused this report; sending it again cannot change that.
      app().log().Warning("round result for " + mapName + " refused with status " +
                          std::to_string(response.status) + "; not sent again");
      co_return;
    }
    // Doubled before the wait, so the first retry already waits longer: a first delay of 1 second
    // gives waits of 1, 2 and 4 until the cap is reached.
    delay = std::min(delay * 2.0, reportMaxDelaySeconds);
    co_await engine::Seconds{delay};
  }
}

// With maxPlayerWin at 3, no names lead to the no-qualifier scene, one to three to the final, and
// four or more to another round.
std::string RunTimeManager::ChooseNextScene() const {
  size_t qualified = qualifiedNames_.size();
  if (qualified == 0) return kNoQualifierScene;
  if (static_cast<int>(qualified) > maxPlayerWin) return kNextRoundScene;
  return kFinalScene;
}

// Reads both name lists as they stand, so it must run before NarrowToQualified empties the
// qualified one. Every match name that is not qualified counts as eliminated, including names that
// never finished.
std::string RunTimeManager::SettleRound(const std::string& map, GameModeType kind, int quota) {
  RoundResult result;
  result.map = map;
  result.kind = kind;
  result.quota = quota;
  result.qualified = qualifiedNames_;
  for (const auto& name : currentNames_) {
    if (std::find(qualifiedNames_.begin(), qualifiedNames_.end(), name) == qualifiedNames_.end()) {
      result.eliminated.push_back(name);
    }
  }
  result.nextScene = ChooseNextScene();
  // Copied before the result is moved away in the next step, after which its fields can no longer
  // be relied on.
  std::string next = result.nextScene;
  RecordRound(std::move(result));
  return next;
}

// Keeps the characters of qualified names alive across the next scene load. Those without a
// participant in the round, or whose name did not qualify, drop off the list and are left to the
// old scene.
void RunTimeManager::CarryFinalists() {
  const Round& round = Round::Of(app());
  std::vector<engine::Ref<engine::GameObject>> finalists;
  for (const auto& ref : currentPlayersObj_) {
    engine::GameObject* character = ref.Get();
    Participant* participant = character ? round.Of(*character) : nullptr;
    if (!participant) continue;
    const std::string& name = participant->Nickname();
    if (std::find(qualifiedNames_.begin(), qualifiedNames_.end(), name) == qualifiedNames_.end()) {
      continue;
    }
    character->SetTag("Player");
    // Detached from its parent first, so that it does not hang on an object that goes with the
    // scene.
    character->transform().SetParent(nullptr);
    app().DontDestroyOnLoad(*character);
    finalists.push_back(ref);
  }
  currentPlayersObj_ = std::move(finalists);
}

void RunTimeManager::LeaveForLostConnection() {
  // The state is cleared before the flag is set and the scene requested, so the lost-connection
  // scene finds no leftovers of the match.
  ExitMatch();
  disconnected = true;
  app().scenes().LoadScene(kLostConnectionScene);
}

void RunTimeManager::RecordRound(RoundResult result) {
  // Stored before the event, so listeners that read lastRound see the same result they are handed.
  lastRound = std::move(result);
  roundRecorded.Invoke(*lastRound);
}

}  // namespace game
