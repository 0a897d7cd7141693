/*
 * Chooses the next map of a match and loads its scene; each peer runs the same Loading routine,
 * but the master client decides. Loading waits for ready calls, lets the master draw, gives the
 * card time on screen and then loads. A draw travels two ways: as a room property, kept in
 * masterName_, and as a PunRandomMap call, which sets the target. An empty targetMapName means
 * that no choice has arrived. drawn_ limits a peer to one draw, and loaded_ closes the choice once
 * loading begins.
 */
#include "game/match/MapLoader.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/http/UrlEncode.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MapDraw.h"
#include "game/match/MasterRole.h"
#include "game/match/MatchBackend.h"
#include "game/match/MatchRpc.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

// A name another peer sent, fit for one log line.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 64)) {
    // The cast matters where char is signed: bytes of a UTF-8 letter would be negative and count
    // as control characters.
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  return out;
}

// The result points into the vector, so it is good only until that vector changes; callers copy
// the record.
const MapData* FindByName(const std::vector<MapData>& maps, const std::string& name) {
  auto it = std::find_if(maps.begin(), maps.end(),
                         [&](const MapData& map) { return map.mapName == name; });
  return it == maps.end() ? nullptr : &*it;
}

}  // namespace

// Defaulted here, where MasterRole is a complete type, as destroying master_ requires.
MapLoader::MapLoader() = default;
MapLoader::~MapLoader() = default;

void MapLoader::Awake() {
  // match_ is filled only in Start, so the callback also needs a way out that works without the
  // match.
  master_ = std::make_unique<MasterRole>(app(), [this] {
    if (auto* match = match_.Get()) {
      match->LeaveForLostConnection();
    } else {
      app().scenes().LoadScene(RunTimeManager::kLostConnectionScene);
    }
  });
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RegisterRpc(rpc::kPlayerReady, *this, &MapLoader::PlayerReady);
    view->RegisterRpc(rpc::kPunRandomMap, *this, &MapLoader::PunRandomMap);
  }
  if (auto* network = app().Service<net::NetworkService>()) {
    leftListener_ = network->playerLeft.AddListener(
        [this](const net::PlayerInfo& player, bool) { PlayerLeft(player); });
    propertiesListener_ = network->propertiesChanged.AddListener(
        [this](const net::ValueMap& changes, int32_t sender) {
          PropertiesChanged(changes, sender);
        });
  }
}

void MapLoader::OnDestroy() {
  // Both listeners capture this and must go before the loader does.
  auto* network = app().Service<net::NetworkService>();
  if (network && leftListener_) network->playerLeft.RemoveListener(leftListener_);
  if (network && propertiesListener_)
    network->propertiesChanged.RemoveListener(propertiesListener_);
  leftListener_ = 0;
  propertiesListener_ = 0;
  master_.reset();
}

void MapLoader::Start() {
  auto* match = RunTimeManager::Instance();
  if (!match) {
    app().log().Warning("map loader: no match state; no map is chosen");
    return;
  }
  match_ = match->RefTo<RunTimeManager>();
  if (auto* screen = LoadingMapScreen::Instance()) {
    screen_ = screen->RefTo<LoadingMapScreen>();
    if (!screen->shown()) screen->ShowScreen();
  }
  if (match->mapsData.empty()) {
    // Every map has been played: the match goes round the catalogue again rather than stop.
    app().log().Info("map loader: every map has been played; the catalogue starts again");
    match->mapsData = match->GetAllMapsData();
  }
  // The draw list is a copy: 5 names narrow it to FinishLine maps, while match->mapsData keeps the
  // others for later rounds.
  mapsData = MapDraw::DrawList(match->mapsData, static_cast<size_t>(Names()), match->customMaps);
  StartRoutine(Loading());
  StartRoutine(ArrivalCounter());
}

int MapLoader::Names() const {
  auto* match = match_.Get();
  return match ? static_cast<int>(match->currentNames().size()) : 0;
}

// False for a peer whose nickname is not among the current names; such a peer sends no ready call
// of its own.
bool MapLoader::LocalPlays() const {
  auto* match = match_.Get();
  return match && std::ranges::find(match->currentNames(), match->LocalNickname()) !=
                      match->currentNames().end();
}

void MapLoader::SendReady(int times, bool viaServer) {
  auto* view = GetComponent<net::NetworkView>();
  auto mode = viaServer ? net::RpcMode::AllBufferedViaServer : net::RpcMode::AllBuffered;
  for (int i = 0; i < times; ++i) {
    if (view) {
      view->RPC(rpc::kPlayerReady, mode);
      continue;
    }
    // Without a network object this peer is alone: the call is its own.
    PlayerReady(Alone());
  }
}

net::RPCInfo MapLoader::Alone() {
  net::RPCInfo alone;
  // PunRandomMap checks its sender through MasterRole, so a local call has to be marked as the
  // master's.
  alone.senderWasMaster = true;
  return alone;
}

void MapLoader::Update() {
  auto* network = app().Service<net::NetworkService>();
  auto* screen = screen_.Get();
  if (!screen || !network || !network->client().InRoom()) return;
  screen->SetPlayerInMatch(std::to_string(playerIncrementCount) + "/" + std::to_string(Names()));
}

void MapLoader::PlayerReady(const net::RPCInfo&) {
  // Calls are counted, not senders, because one peer may signal for several names.
  ++playerReady;
}

void MapLoader::PlayerLeft(const net::PlayerInfo& player) {
  app().log().Info("Player left the room: " + player.nickname);
  // Whoever is left stands in for the leaver, who will never say it is ready.
  if (LocalPlays()) SendReady();
}

engine::Routine MapLoader::Loading() {
  co_await engine::Seconds{kReadyDelaySeconds};
  auto* match = match_.Get();
  if (!match) co_return;
  if (LocalPlays()) SendReady();
  // With bots and 20 names the master adds 20 calls to its own one. The count may therefore pass
  // the number of names, which is why the wait below tests >=.
  if (master_->Decides() && match->includeBots) SendReady(Names());
  fallback_ = StartRoutine(ReadyFallback());
  // The master only chooses once everyone is counted, so its choice ends a wait that missed some
  // of the signals.
  co_await engine::Until{[this] { return playerReady >= Names() || !targetMapName.empty(); }};
  // Once the wait is over, a late fallback would only send needless calls.
  StopRoutine(fallback_);
  // The draw comes before the card time because its announcement is itself delayed; a choice that
  // takes longer is caught by the loop below.
  if (master_->Decides()) DrawMap();
  co_await engine::Seconds{kCardSeconds};
  while (targetMapName.empty()) {
    // A master that took over before anyone chose chooses itself.
    if (!drawn_ && master_->Decides()) DrawMap();
    co_await engine::NextFrame{};
  }
  LoadTarget();
}

engine::Routine MapLoader::ReadyFallback() {
  co_await engine::Seconds{kReadyFallbackSeconds};
  // Sends just the shortfall: with 12 names and 9 calls counted, 3 more. Only the deciding peer
  // does so, or each peer would add its own 3.
  if (playerReady < Names() && master_->Decides()) {
    SendReady(Names() - playerReady, true);
  }
}

engine::Routine MapLoader::ArrivalCounter() {
  auto* match = match_.Get();
  if (!match) co_return;
  // Counts up to the names that are not real players when bots are included: 20 names with 6 real
  // players give 14. The number is for display only; Loading waits on playerReady.
  int target = match->includeBots ? Names() - match->GetRealPlayersInMatch() : Names();
  while (playerIncrementCount < target) {
    co_await engine::Seconds{app().random().Range(kArrivalMinSeconds, kArrivalMaxSeconds)};
    ++playerIncrementCount;
  }
}

void MapLoader::DrawMap() {
  auto* match = match_.Get();
  if (!match || drawn_) return;
  // Set before the pick, so that an empty catalogue is reported once and not on every frame of the
  // loop in Loading.
  drawn_ = true;
  auto names = static_cast<size_t>(Names());
  // The pick is a position in this list, so the pointer must change together with it when the
  // fallback list is used.
  const std::vector<MapData>* list = &mapsData;
  auto pick = MapDraw::Pick(*list, names, match->customMaps, app().random());
  if (!pick) {
    // No map of the kind the match asks for is left: any remaining one is better than none.
    list = &match->mapsData;
    pick = MapDraw::Pick(*list, names, match->customMaps, app().random());
  }
  if (!pick) {
    app().log().Error("map loader: the catalogue holds no map to play");
    return;
  }
  // A test map replaces only the name; the draw still has to succeed first.
  std::string name = match->TESTING_MAP.empty() ? (*list)[*pick].mapName : match->TESTING_MAP;
  published_ = name;
  if (auto* network = app().Service<net::NetworkService>(); network && network->client().InRoom()) {
    network->client().SetRoomProperties({{mapnameKey, net::Value(name)}});
  }
  // The stored number is a position in the list drawn from, which for a small match is not the
  // position in the full catalogue.
  app().store().SetInt(kLastMapKey, static_cast<int>(*pick));
  app().store().Save();
  app().log().Info("map loader: the next map is " + name);
  StartRoutine(AnnounceChoice());
}

engine::Routine MapLoader::AnnounceChoice() {
  co_await engine::Seconds{kPublishDelaySeconds};
  // The call names the map itself: the room's copy of the name changes only once the room
  // service has echoed the write, which over a slow link may come after this call, even to the
  // master that wrote it.
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RPC(rpc::kPunRandomMap, net::RpcMode::AllBuffered, published_);
    co_return;
  }
  PunRandomMap(published_, Alone());
}

void MapLoader::PropertiesChanged(const net::ValueMap& changes, int32_t sender) {
  auto it = changes.find(mapnameKey);
  if (it == changes.end()) return;
  auto* network = app().Service<net::NetworkService>();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  const auto* text = it->second.Get<std::string>();
  // Only a string written by the room's present master is kept. The room is asked at this moment,
  // so a write from a former master is refused after a handover.
  if (!room || sender != room->master || !text) {
    app().log().Warning("map loader: " + mapnameKey + " from actor " + std::to_string(sender) +
                        ", who is not the master client, ignored");
    return;
  }
  // Only remembered here; LoadTarget decides whether it replaces the announced map.
  masterName_ = *text;
}

// Searches the narrowed draw list first, then all maps left in the match, then the test records.
// Null means that this peer cannot play the name, and callers then keep what they have.
const MapData* MapLoader::Resolve(const std::string& name) {
  if (name.empty()) return nullptr;
  if (const MapData* map = FindByName(mapsData, name)) return map;
  auto* match = match_.Get();
  if (!match) return nullptr;
  if (const MapData* map = FindByName(match->mapsData, name)) return map;
  // The test map is this peer's own setting, and may be a record the catalogue leaves out.
  if (match->TESTING_MAP.empty() || name != match->TESTING_MAP) return nullptr;
  // Loaded on first need and kept in a member, because the returned pointer refers to an element
  // of it.
  if (testMaps_.empty()) {
    testMaps_ = app().resources().LoadAll<MapData>(RunTimeManager::kMapDataPath);
  }
  return FindByName(testMaps_, name);
}

void MapLoader::PunRandomMap(const std::string& name, const net::RPCInfo& info) {
  if (!master_->FromMaster(info, rpc::kPunRandomMap)) return;
  auto* match = match_.Get();
  // After loading has begun, a further call must not change a target whose scene is already on its
  // way.
  if (!match || loaded_) return;
  match->ResetRoomPlayerCount();
  const MapData* map = Resolve(name);
  if (!map) {
    app().log().Warning("map loader: the master's map \"" + Printable(name) +
                        "\" is no map of this peer's catalogue; ignored");
    return;
  }
  // HideScreen fills the round label from the match's copy; setting targetMapName is what ends the
  // waits in Loading.
  match->targetMap = *map;
  targetMap = *map;
  targetMapName = map->mapName;
  if (auto* screen = screen_.Get()) screen->ShowMap(*map);
}

void MapLoader::LoadTarget() {
  auto* match = match_.Get();
  if (!match || loaded_) return;
  // A name the master wrote to the room after its call (a new master's own draw) wins, if it is
  // one of this peer's maps.
  if (const MapData* map = masterName_ ? Resolve(*masterName_) : nullptr;
      map && map->mapName != targetMapName) {
    // The record and the name change together, so the round label describes the scene that is
    // loaded.
    match->targetMap = *map;
    targetMap = *map;
    targetMapName = map->mapName;
  }
  loaded_ = true;
  // Started on the match rather than on this loader, so that the report does not depend on the
  // loader lasting through the scene change.
  match->StartRoutine(PlayReport(app(), targetMapName));
  app().scenes().LoadScene(targetMapName);
  // Takes the map out of later draws until the list is empty and Start refills it. Each peer that
  // loads does this, so a new master does not draw a map already played.
  std::erase_if(match->mapsData, [&](const MapData& map) { return map.mapName == targetMapName; });
  targetMap.reset();
}

// Gets the app and its own copy of the name as arguments and touches no loader member, since it
// may still be waiting when the loader is gone.
engine::Routine MapLoader::PlayReport(engine::App& app, std::string mapName) {
  // The name is encoded because it becomes part of the path, where a space or slash would change
  // the address.
  BackendReply reply = MatchBackend::Of(app).PostForm(
      kPlayMapPath + engine::PathSegmentEncode(mapName), FormFields{{"map_name", mapName}});
  const engine::HttpResponse& response = co_await reply;
  // A failed report is only logged; the round goes on without it.
  if (response.Failed()) {
    app.log().Warning("Error: " + response.error);
    co_return;
  }
  app.log().Info("Form upload complete!");
}

}  // namespace game
