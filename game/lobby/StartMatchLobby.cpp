/*
 * Carries players from the lobby into a match, either by a random search or by the start of a room
 * they already share. Both roads end in LoadMapLoader, sent by the master client, which sets
 * entering_ and runs EnterMatch. Buttons and service events call the entry methods, the waits live
 * in routines, and the flags joining_, createAsked_, withdrawn_, started_ and entering_ tell each
 * step what is outstanding and what has been passed. Awake registers the remote calls, Start adds
 * the listeners, and OnDestroy takes the service's listeners off again.
 */
#include "game/lobby/StartMatchLobby.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/MatchMapList.h"
#include "game/lobby/RoomManager.h"
#include "game/match/FormReport.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MatchRpc.h"
#include "game/match/MatchStart.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

// Draws points from the cube of side 2 until one lies in the unit sphere, which spreads them
// evenly over the ball. The point (0.9, 0.9, 0) sums to 1.62 and is drawn again; about half the
// draws pass.
engine::Vec3 InsideUnitSphere(engine::Random& random) {
  while (true) {
    engine::Vec3 p(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f));
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
  }
}

}  // namespace

net::NetworkService* StartMatchLobby::Network() const {
  return app().Service<net::NetworkService>();
}

RunTimeManager* StartMatchLobby::Match() const {
  return RunTimeManager::Instance();
}

// False without a network service, so callers need no null check of their own.
bool StartMatchLobby::IsMaster() const {
  auto* network = Network();
  return network && network->client().IsMasterClient();
}

void StartMatchLobby::Awake() {
  auto* view = GetComponent<net::NetworkView>();
  if (!view) {
    app().log().Error("StartMatchLobby: no network object to send the match start through");
    return;
  }
  view->RegisterRpc(rpc::kPunStartMatch, *this, &StartMatchLobby::PunStartMatch);
  view->RegisterRpc(rpc::kPunDelayEnterMatch, *this, &StartMatchLobby::PunDelayEnterMatch);
  view->RegisterRpc(rpc::kLoadMapLoader, *this, &StartMatchLobby::LoadMapLoader);
}

void StartMatchLobby::Start() {
  if (engine::GameObject* character = anim.Get())
    defaultCharPos = character->transform().position();
  // The button and panel handlers look the component up through this reference at each call,
  // because OnDestroy does not take them off. The service's listeners below capture this directly
  // and therefore have to be removed there.
  engine::Ref<StartMatchLobby> self = RefTo<StartMatchLobby>();
  if (auto* button = ComponentOf<engine::Button>(searchButton)) {
    button->onClick.AddListener([self] {
      if (auto* lobby = self.Get()) lobby->StartRandomMatch();
    });
  }
  if (auto* button = ComponentOf<engine::Button>(cancelMatchBtn)) {
    button->onClick.AddListener([self] {
      if (auto* lobby = self.Get()) lobby->CancelMatchMaking();
    });
  }
  if (auto* room = ComponentOf<RoomManager>(roomPanel)) {
    room->startRequested.AddListener([self] {
      if (auto* lobby = self.Get()) lobby->StartMatch();
    });
  }
  auto* network = Network();
  if (!network) return;
  joinedListener_ = network->joinedRoom.AddListener([this] { OnJoined(); });
  failedListener_ = network->joinFailed.AddListener(
      [this](net::JoinError reason, const std::string& detail) { OnJoinFailed(reason, detail); });
  enteredListener_ =
      network->playerEntered.AddListener([this](const net::PlayerInfo&) { OnPlayerEntered(); });
  // A player who left takes the name out; the master names a bot in the place.
  leftListener_ =
      network->playerLeft.AddListener([this](const net::PlayerInfo&, bool) { OnPlayerEntered(); });
  propertiesListener_ = network->propertiesChanged.AddListener(
      [this](const net::ValueMap& changes, int32_t) { OnRoomChanged(changes); });
  // Back in the lobby inside a room (or in a new scene of it): the list is this room's.
  if (network->client().InRoom()) RefreshMatchList();
}

void StartMatchLobby::OnDestroy() {
  auto* network = Network();
  // The id is still zero when Start found no service and added none of the five listeners.
  if (!network || !joinedListener_) return;
  network->joinedRoom.RemoveListener(joinedListener_);
  network->joinFailed.RemoveListener(failedListener_);
  network->playerEntered.RemoveListener(enteredListener_);
  network->playerLeft.RemoveListener(leftListener_);
  network->propertiesChanged.RemoveListener(propertiesListener_);
}

void StartMatchLobby::Update() {
  if (!shaking_) return;
  engine::GameObject* camera = Camera();
  if (!camera) return;
  // The offset is added to the stored rest position, not to the current one, so the shake cannot
  // drift: at a magnitude of 0.2 the camera stays within 0.2 of its rest.
  camera->transform().SetLocalPosition(initialPosition +
                                       InsideUnitSphere(app().random()) * shakeMagnitude);
}

engine::GameObject* StartMatchLobby::Camera() const {
  if (engine::GameObject* camera = mainCamera.Get()) return camera;
  return app().FindWithTag("MainCamera");
}

void StartMatchLobby::StartRandomMatch() {
  auto* network = Network();
  // A search begins only from rest. withdrawn_ counts as busy too: the answer to a cancelled
  // request is still expected and would be taken for the new search's.
  if (startRandomMatch || started_ || entering_ || joining_ || withdrawn_) return;
  if (!network || !network->client().IsConnectedAndReady() || network->client().InRoom()) return;
  onStartedMatch.Invoke();
  startRandomMatch = true;
  createAsked_ = false;
  // Kept so that CancelMatchMaking can put the text back.
  defaultString = Status();
  Show(cancelMatchBtn, true);
  ShowMatchView();
  search_ = StartRoutine(Search());
}

// The random join goes out after 3 s and a room of one's own is asked for 4 s later at the
// earliest, so not before 7 s. A join that succeeds ends the routine at the room check, OnJoined
// having done the rest.
engine::Routine StartMatchLobby::Search() {
  co_await engine::Seconds{kShowSeconds};
  auto* network = Network();
  if (!network) co_return;
  // Set before the request, so that its answer finds the flag whenever it comes.
  joining_ = true;
  app().log().Info("match search: joining a random room");
  if (!network->client().JoinRandomRoom()) {
    // The request was not accepted, so no answer is waited for. The flag is cleared by hand and
    // NotConnected is passed on, the one reason OnJoinFailed lets through without a join in
    // flight; the routine then goes on to the create.
    joining_ = false;
    OnJoinFailed(net::JoinError::NotConnected, "");
  }
  co_await engine::Seconds{kJoinWaitSeconds};
  // A room of one's own only once the join has answered: both could land otherwise.
  co_await engine::Until{[this] { return !joining_; }};
  if (network->client().InRoom()) co_return;
  auto* lobby = app().FindObjectOfType<LobbyManager>();
  if (!lobby) {
    app().log().Warning("match search: no lobby to create a room with");
    co_return;
  }
  app().log().Info("match search: no room joined; creating one");
  // Marked before the lobby is asked, so that a refusal is read as that of the search's own room.
  createAsked_ = true;
  lobby->QuickCreateRoom();
  if (auto* match = Match()) match->includeBots = true;
}

void StartMatchLobby::OnJoinFailed(net::JoinError reason, const std::string& detail) {
  // One event reports refused joins and refused creates alike. With no random join in flight the
  // refusal belongs to a create, and the text for a failed join must not be shown.
  if (!joining_ && reason != net::JoinError::NotConnected) {
    if (createAsked_ && withdrawn_) withdrawn_ = false;
    // The lobby may draw another code first; what it finally decides shows a frame later.
    if (createAsked_ && startRandomMatch) StartRoutine(EndSearchIfNoRoom());
    return;
  }
  joining_ = false;
  // The cancelled join took no room, so there is nothing to leave and a new search may begin.
  if (withdrawn_) {
    withdrawn_ = false;
    return;
  }
  if (!startRandomMatch) return;
  app().log().Info(std::string("match search: no random room (") + net::JoinErrorName(reason) +
                   (detail.empty() ? "" : ": " + detail) + ")");
  defaultString = Status();
  SetStatus(kCreatingText);
}

engine::Routine StartMatchLobby::EndSearchIfNoRoom() {
  co_await engine::NextFrame();
  auto* lobby = app().FindObjectOfType<LobbyManager>();
  auto* network = Network();
  if ((lobby && lobby->creating()) || (network && network->client().InRoom())) co_return;
  if (!startRandomMatch) co_return;
  // The lobby's notice says why; the player is back where the search began and may try again.
  app().log().Warning("match search: no room could be created; the search ends");
  CancelMatchMaking();
}

// Runs for every room entered, with three outcomes: a withdrawn search leaves again, a room
// entered without a search only refreshes the match list, and a search goes straight on towards
// the match.
void StartMatchLobby::OnJoined() {
  joining_ = false;
  if (withdrawn_) {
    // The search was cancelled while this room was on its way: the player never chose it.
    withdrawn_ = false;
    app().log().Info("match search: cancelled before the room was entered; leaving it");
    if (auto* network = Network()) network->client().LeaveRoom();
    return;
  }
  RefreshMatchList();
  if (!startRandomMatch) return;
  Show(roomPanel, false);
  Show(cancelMatchBtn, false);
  if (auto* match = Match()) match->ShowLoadingScreen(false);
  if (IsMaster()) SetRoom(false, false);
  Show(anim, true);
  Trigger(kStartTrigger);
  // The others wait for the master's call; one of their own would be turned away by FromMaster on
  // every peer.
  if (!IsMaster()) return;
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RPC(rpc::kLoadMapLoader, net::RpcMode::AllBuffered);
  }
}

void StartMatchLobby::OnPlayerEntered() {
  // Once the map loader is being entered, the match list is left as it stands, whoever comes or
  // goes.
  if (entering_) return;
  RefreshMatchList();
}

void StartMatchLobby::OnRoomChanged(const net::ValueMap& changes) {
  if (entering_) return;
  // Only the number of places and the bot setting lead to a new list here; other property changes
  // leave it alone.
  bool resized = changes.count(net::kRoomMaxPlayersKey) > 0;
  bool bots = changes.count(RoomManager::kIncludeBotsKey) > 0;
  if (resized || bots) RefreshMatchList();
}

void StartMatchLobby::RefreshMatchList() {
  auto* match = Match();
  auto* network = Network();
  if (!match || !network) return;
  if (const auto* room = network->client().CurrentRoom()) {
    // The room's setting is copied before the update, so that the update runs with this room's
    // choice. A room without the key leaves includeBots as it was.
    auto it = room->options.properties.find(RoomManager::kIncludeBotsKey);
    if (it != room->options.properties.end()) match->includeBots = it->second.AsBool(true);
  }
  match->UpdateMaxPlayers();
}

// Ends a random search only: a private room's start leaves startRandomMatch false and passes
// through here without effect, as does a match already being entered.
void StartMatchLobby::CancelMatchMaking() {
  if (!startRandomMatch || entering_) return;
  onCanceledMatch.Invoke();
  startRandomMatch = false;
  auto* network = Network();
  bool inRoom = network && network->client().InRoom();
  // What the search asked for and has not had yet is not wanted any more.
  if (!inRoom && (joining_ || createAsked_)) withdrawn_ = true;
  createAsked_ = false;
  SetStatus(defaultString);
  for (const auto& other : otherUis) Show(other, true);
  Show(roomPanel, false);
  StopRoutine(search_);
  StopRoutine(walk_);
  // The shake stops before the camera is put back, or the next Update would move it off its rest
  // again.
  shaking_ = false;
  Show(searchMatchPanel, false);
  if (engine::GameObject* camera = Camera()) camera->transform().SetLocalPosition(initialPosition);
  if (engine::GameObject* character = anim.Get())
    character->transform().SetPosition(defaultCharPos);
  Trigger(kCancelTrigger);
  Show(wrapEffect, false);
  Show(cancelMatchBtn, false);
  app().log().Info("match search: cancelled");
}

void StartMatchLobby::StartMatch() {
  auto* network = Network();
  auto* view = GetComponent<net::NetworkView>();
  if (!network || !network->client().InRoom() || !view || entering_) return;
  // The master shows and opens the room before the start goes out, so that searchers can find it
  // during the window.
  if (IsMaster()) SetRoom(true, true);
  view->RPC(rpc::kPunStartMatch, net::RpcMode::AllBufferedViaServer);
}

// The stamp tells whether the sender was master, not whether it still is, so a call stays valid
// when the role moves on while it travels.
bool StartMatchLobby::FromMaster(const net::RPCInfo& info, const char* call) {
  if (info.senderWasMaster) return true;
  app().log().Warning(std::string(call) + " from actor " + std::to_string(info.sender) +
                      ", who is not the master client, ignored");
  return false;
}

void StartMatchLobby::PunStartMatch(const net::RPCInfo& info) {
  if (!FromMaster(info, rpc::kPunStartMatch)) return;
  auto* match = Match();
  auto* network = Network();
  if (!match || !network) return;
  const net::CurrentRoomState* room = network->client().CurrentRoom();
  // A list of 8 names for 6 places refuses the start. started_ then stays false, so this peer
  // ignores the PunDelayEnterMatch that may follow.
  if (room && room->options.maxPlayers < match->currentNames().size()) {
    app().log().Warning(std::string(rpc::kPunStartMatch) + ": the match list holds " +
                        std::to_string(match->currentNames().size()) + " names for " +
                        std::to_string(room->options.maxPlayers) + " places; ignored");
    return;
  }
  started_ = true;
  onStartedMatch.Invoke();
  match->UpdateMaxPlayers();
  UseMatchMaps();
  auto& client = network->client();
  // A round trip of 100 ms keeps the role, 101 ms gives it away.
  if (client.IsConnectedAndReady() && client.InRoom() && client.IsMasterClient() &&
      client.RoundTripMs() > kLagHandOverMs) {
    app().log().Info("match start: the master's round trip is " +
                     std::to_string(client.RoundTripMs()) + " ms; handing the role over");
    SwitchMasterClient();
  }
  Show(cancelMatchBtn, false);
  ShowMatchView();
  // A master that just asked to hand over still opens the window: the relay may already have
  // moved the role, and the new master received the start before it was one.
  if (!IsMaster()) return;
  if (auto* view = GetComponent<net::NetworkView>()) {
    // The old and the new master may both send this; a receiver whose window is already running
    // drops the second call.
    view->RPC(rpc::kPunDelayEnterMatch, net::RpcMode::AllBufferedViaServer);
  }
}

void StartMatchLobby::UseMatchMaps() {
  auto* match = Match();
  auto* network = Network();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  if (!match) return;
  // Without a room the choice is made from an empty set of properties.
  MatchMapList list = MatchMapList::Choose(match->GetAllMapsData(),
                                           room ? room->options.properties : net::ValueMap{});
  for (const auto& name : list.missing) {
    app().log().Warning("match start: the room's map \"" + name + "\" is not an active map");
  }
  if (!list.missing.empty() && !list.custom) {
    app().log().Warning("match start: none of the room's maps is playable; all active maps play");
  }
  match->mapsData = std::move(list.maps);
  match->customMaps = list.custom;
}

void StartMatchLobby::SwitchMasterClient() {
  auto* match = Match();
  auto* network = Network();
  if (!match || !network) return;
  size_t players = network->client().PlayerList().size();
  // With fewer than two players there is nobody to take the role.
  if (players < 2) return;
  match->SwitchMasterClient();
}

void StartMatchLobby::PunDelayEnterMatch(const net::RPCInfo& info) {
  // Only the timer starts here; what ends the window is checked against the master then.
  if (!started_) {
    app().log().Warning(std::string(rpc::kPunDelayEnterMatch) + " from actor " +
                        std::to_string(info.sender) + " before the match start, ignored");
    return;
  }
  if (window_ || entering_) return;
  app().log().Info("match start: the room is open to searchers for 7 s");
  SetStatus(kSearchingText);
  window_ = StartRoutine(DelayEnterMatch());
}

// Each peer that accepted the call counts the 7 s, but only the one that is master at the end
// closes the room and sends the next call. A master who leaves during the window is thus replaced
// by its successor.
engine::Routine StartMatchLobby::DelayEnterMatch() {
  co_await engine::Seconds{kWindowSeconds};
  if (!IsMaster() || entering_) co_return;
  // Closed before the call goes out, so that searchers stop arriving.
  SetRoom(false, false);
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RPC(rpc::kLoadMapLoader, net::RpcMode::AllBuffered);
  }
}

void StartMatchLobby::LoadMapLoader(const net::RPCInfo& info) {
  if (!FromMaster(info, rpc::kLoadMapLoader)) return;
  if (entering_) return;
  app().log().Info("match start: entering the map loader");
  // Set before the routine starts: from here on a second call, a cancel and changes of the room
  // have no effect.
  entering_ = true;
  startRandomMatch = false;
  StopRoutine(search_);
  StartRoutine(EnterMatch());
}

// Takes at least 3.5 s: 2 s of delay, 0.5 s of walking and 1 s of loading screen.
engine::Routine StartMatchLobby::EnterMatch() {
  SetStatus(kLoadingText);
  auto* network = Network();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  int players = room ? static_cast<int>(room->players.size()) : 1;
  auto* match = Match();
  FormReport::SendGameStart(app(), players, match && match->customMaps);
  co_await engine::Seconds{kLoadDelaySeconds};
  // An older walk is stopped first, so that two routines never move the character at once.
  StopRoutine(walk_);
  walk_ = StartRoutine(Walk(targetCharPos, kWalkSeconds));
  co_await engine::Until{[this] { return !walk_.Running(); }};
  // The loading card lives for the whole run once made; before the first match there is none.
  if (!LoadingMapScreen::Instance()) app().Instantiate(kLoadingScreenTemplate);
  if (auto* screen = LoadingMapScreen::Instance()) screen->ShowScreen();
  co_await engine::Seconds{kScreenSeconds};
  if (engine::Input::Of(app()).handheld()) {
    if (engine::GameObject* banner = app().Find(kBannerName)) app().Destroy(*banner);
  }
  // Fetched again, since the match state may have gone during the waits above.
  match = Match();
  if (!match) {
    app().log().Error("match start: no match state; the map loader cannot open");
    co_return;
  }
  MatchStart::Enter(*match);
}

engine::Routine StartMatchLobby::Walk(engine::Vec3 target, double seconds) {
  engine::GameObject* character = anim.Get();
  if (!character) co_return;
  engine::Vec3 from = character->transform().position();
  double began = app().time().time();
  while (true) {
    // Progress follows the clock, not the frame count: 0.125 s into a walk of 0.5 s gives t =
    // 0.25, a quarter of the way.
    double t = std::clamp((app().time().time() - began) / seconds, 0.0, 1.0);
    if (t >= 1.0) break;
    character->transform().SetPosition(from + (target - from) * static_cast<float>(t));
    co_await engine::NextFrame();
    // Looked up anew after each frame, as the character may have been destroyed meanwhile.
    character = anim.Get();
    if (!character) co_return;
  }
  // The loop stops short of the end, so this puts the character exactly on the target whatever the
  // frame length.
  character->transform().SetPosition(target);
}

void StartMatchLobby::ShowMatchView() {
  for (const auto& other : otherUis) Show(other, false);
  Show(roomPanel, false);
  Show(searchMatchPanel, true);
  // The rest position is read only while the camera is still. A searcher who joins a starting room
  // comes through here twice, and the second reading would store a shaken position for good.
  if (!shaking_) {
    if (engine::GameObject* camera = Camera())
      initialPosition = camera->transform().localPosition();
  }
  shaking_ = true;
  Show(anim, true);
  Trigger(kStartTrigger);
  Show(wrapEffect, true);
}

void StartMatchLobby::SetRoom(bool visible, bool open) {
  auto* network = Network();
  // Checked here as well, since the role may have moved since the caller looked.
  if (!network || !network->client().IsMasterClient()) return;
  network->client().SetRoomOptions(std::nullopt, open, visible);
}

void StartMatchLobby::SetStatus(const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(searchMatchText)) label->SetText(text);
}

std::string StartMatchLobby::Status() const {
  auto* label = ComponentOf<engine::Text>(searchMatchText);
  return label ? label->text : std::string();
}

void StartMatchLobby::Show(const engine::ObjectRef& ref, bool shown) {
  // Unset references are skipped, and an object already in the wanted state is not touched.
  if (auto* object = ref.Get(); object && object->activeSelf() != shown) object->SetActive(shown);
}

void StartMatchLobby::Trigger(const char* name) {
  engine::GameObject* character = anim.Get();
  auto* animator = character ? character->GetComponent<engine::Animator>() : nullptr;
  // A character whose animator lacks the parameter is left alone.
  if (animator && animator->HasParameter(name)) animator->SetTrigger(name);
}

}  // namespace game
