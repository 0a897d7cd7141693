/*
 * Runs the lobby scene by sending room requests and letting the service's events change the
 * screen. Start returns to the loading scene without a ready connection; otherwise it adds the
 * listeners, binds the buttons and settles the nickname. CreateRoom, QuickCreateRoom and JoinRoom
 * send a request, and OnCreated, OnJoined or OnJoinFailed finishes it by updating the panels, the
 * notice and the overlay. creating_ spans a whole create, including its repeats under new codes,
 * and holds back other requests from here. StartMatchLobby's search shares the same client and
 * events, so several methods ask about it first.
 */
#include "game/lobby/LobbyManager.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "game/lobby/RandomName.h"
#include "game/lobby/RoomCode.h"
#include "game/lobby/RoomManager.h"
#include "game/lobby/RoomPlayerList.h"
#include "game/lobby/StartMatchLobby.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {
net::NetworkService* Network(engine::App& app) {
  return app.Service<net::NetworkService>();
}
}  // namespace

net::RoomOptions LobbyManager::LobbyRoomOptions() {
  net::RoomOptions options;
  options.maxPlayers = kRoomSize;
  // Not visible yet open: the room is meant to be entered by its code rather than found.
  options.visible = false;
  options.open = true;
  options.keepObjects = true;
  options.properties = {{RoomManager::kIncludeBotsKey, net::Value(true)}};
  return options;
}

// Connects one button to one member function. A reference without a button is skipped, so a scene
// may leave controls out, and the Ref turns a click after this component is gone into nothing.
void LobbyManager::Bind(const engine::ObjectRef& button, void (LobbyManager::*operation)()) {
  auto* control = ComponentOf<engine::Button>(button);
  if (!control) return;
  engine::Ref<LobbyManager> self = RefTo<LobbyManager>();
  control->onClick.AddListener([self, operation] {
    if (auto* lobby = self.Get()) (lobby->*operation)();
  });
}

void LobbyManager::Start() {
  auto& input = engine::Input::Of(app());
  input.SetCursorLocked(false);
  auto* network = Network(app());
  // Leaving before Listen keeps the listener ids at 0, which is how OnDestroy knows there is
  // nothing to remove.
  if (!network || !network->client().IsConnectedAndReady()) {
    app().scenes().LoadScene(kLoadingScene);
    return;
  }
  Listen();
  auto* match = RunTimeManager::Instance();
  if (match && match->disconnected) {
    app().Instantiate(DisconnectedMessagePrefab, engine::Vec3(0.0f), engine::QuatIdentity(),
                      app().Find("Canvas"));
    // Cleared once shown, so the next visit to the lobby does not repeat the message.
    match->disconnected = false;
  }
  playerList = app().FindObjectOfType<RoomPlayerList>();
  Bind(createButton, &LobbyManager::CreateRoom);
  Bind(joinButton, &LobbyManager::JoinRoom);
  Bind(logoutButton, &LobbyManager::LogOut);
  Bind(quitButton, &LobbyManager::OpenExitDialog);
  Bind(quitYesButton, &LobbyManager::ExitGame);
  Bind(quitNoButton, &LobbyManager::CloseExitDialog);
  if (auto* leave = ComponentOf<engine::Button>(leaveButton)) {
    engine::Ref<LobbyManager> self = RefTo<LobbyManager>();
    leave->onClick.AddListener([self] {
      auto* lobby = self.Get();
      if (!lobby) return;
      // With a player list in the scene, leaving goes through it; LeaveRoom is called directly
      // only when there is none.
      if (lobby->playerList) {
        lobby->playerList->RemovePlayerList();
      } else {
        lobby->LeaveRoom();
      }
    });
  }
  if (auto* field = ComponentOf<engine::InputField>(inputRoomCode)) {
    engine::Ref<LobbyManager> self = RefTo<LobbyManager>();
    // Submitting the field does the same as pressing the join button, with the same checks.
    field->onSubmit.AddListener([self](const std::string&) {
      if (auto* lobby = self.Get()) lobby->JoinRoom();
    });
  }
  // The client may still be in a room when this scene starts, so the panel follows its state
  // rather than assuming the main view.
  ShowRoomPanel(network->client().InRoom());
  // The service knows the nickname it was given when the connection was made (the signed-in
  // name); a name drawn here is one the rooms could not see, so it is drawn only when there is
  // none at all.
  std::string user = app().store().GetString(AccountKeys::kAccountUsername);
  const std::string& known = network->client().Nickname();
  if (!user.empty()) {
    SetNickname(user);
  } else if (!known.empty()) {
    SetNickname(known);
  } else {
    StartRoutine(GenerateRandomName2());
  }
}

// The listeners capture this without a Ref, so they must not outlast the component; OnDestroy
// removes them by these ids.
void LobbyManager::Listen() {
  auto* network = Network(app());
  createdListener_ = network->roomCreated.AddListener([this] { OnCreated(); });
  joinedListener_ = network->joinedRoom.AddListener([this] { OnJoined(); });
  failedListener_ = network->joinFailed.AddListener(
      [this](net::JoinError reason, const std::string& detail) { OnJoinFailed(reason, detail); });
  leftListener_ = network->leftRoom.AddListener([this] { OnLeft(); });
  disconnectedListener_ = network->disconnected.AddListener(
      [this](net::DisconnectCause cause, const std::string& detail) {
        app().log().Warning(std::string("lobby: disconnected from the room service (") +
                            net::DisconnectCauseName(cause) + (detail.empty() ? "" : ": ") +
                            detail + ")");
        // The overlay is shown through RunTimeManager rather than a field of this scene, so it is
        // taken down before the scene changes.
        ShowOverlay(false);
        // A logout leaves the service on its way to the sign-in scene: that move stands.
        if (app().scenes().loading()) return;
        app().scenes().LoadScene(kLoadingScene);
      });
}

void LobbyManager::OnDestroy() {
  auto* network = Network(app());
  // Listen adds all five listeners together, so the first id stands for the whole set.
  if (!network || !createdListener_) return;
  network->roomCreated.RemoveListener(createdListener_);
  network->joinedRoom.RemoveListener(joinedListener_);
  network->joinFailed.RemoveListener(failedListener_);
  network->leftRoom.RemoveListener(leftListener_);
  network->disconnected.RemoveListener(disconnectedListener_);
}

void LobbyManager::Update() {
  // A panel over the lobby (the shop's, the customisation screen's: tagged kModalTag) takes
  // Escape for itself.
  if (engine::Input::Of(app()).GetKeyDown(engine::Key::Escape) && !app().FindWithTag(kModalTag)) {
    // Escape toggles: it opens the exit dialog when hidden and closes it when shown.
    if (auto* dialog = exitGameUi.Get()) dialog->SetActive(!dialog->activeSelf());
  }
}

void LobbyManager::OpenExitDialog() {
  if (auto* dialog = exitGameUi.Get()) dialog->SetActive(true);
}

void LobbyManager::CloseExitDialog() {
  if (auto* dialog = exitGameUi.Get()) dialog->SetActive(false);
}

std::string LobbyManager::GenerateRoomCode() {
  return RoomCode::Generate(app().random());
}

void LobbyManager::CreateRoom() {
  Create(true);
}

void LobbyManager::QuickCreateRoom() {
  Create(false);
}

const StartMatchLobby* LobbyManager::Search() const {
  // Looked up on each call and null when the scene has no such component, which callers treat as
  // no search running.
  return app().FindObjectOfType<StartMatchLobby>();
}

void LobbyManager::Create(bool overlay) {
  auto* network = Network(app());
  if (!network || network->client().InRoom() || creating_) return;
  // Two requests in flight could both land, and the player would be in a room twice over.
  if (const auto* search = Search(); search && search->requestInFlight()) {
    app().log().Info("lobby: a room request is still on its way; no room is created");
    return;
  }
  // Starts a fresh count for this request; the repeats in OnJoinFailed call SendCreate directly
  // and so keep counting.
  createAttempts_ = 0;
  creating_ = true;
  ShowNotice("");
  if (overlay) ShowOverlay(true);
  SendCreate();
}

void LobbyManager::SendCreate() {
  pendingCode_ = GenerateRoomCode();
  // Counted before sending, so a refusal of the first code already sees 1 in OnJoinFailed.
  ++createAttempts_;
  app().log().Info("Room Code is " + pendingCode_);
  // A request that could not be sent is reported as a failure by hand, so creating_ and the
  // overlay are cleared. NotConnected is not a reason to draw another code, so this does not loop.
  if (!Network(app())->client().CreateRoom(pendingCode_, LobbyRoomOptions())) {
    OnJoinFailed(net::JoinError::NotConnected, "");
  }
}

void LobbyManager::JoinRoom() {
  auto* network = Network(app());
  auto* field = ComponentOf<engine::InputField>(inputRoomCode);
  if (!network || !field || network->client().InRoom() || creating_) return;
  // Stricter than Create, which checks only for a request in flight: a running search blocks
  // joining even between its requests.
  if (const auto* search = Search(); search && (search->requestInFlight() || search->searching())) {
    ShowNotice("A match search is under way.");
    return;
  }
  std::string code = field->text();
  // All whitespace goes, inside the code too, so "12 345" becomes "12345". The cast matters
  // because isspace and isdigit are undefined for negative char values.
  std::erase_if(code, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  bool digits = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  // Checked before anything is sent: "1234" and "12a45" both stop here with a notice and no
  // overlay.
  if (code.size() != RoomCode::kDigits || !digits) {
    ShowNotice("Type the room's five-digit code.");
    return;
  }
  ShowNotice("");
  ShowOverlay(true);
  if (!network->client().JoinRoom(code)) OnJoinFailed(net::JoinError::NotConnected, "");
}

void LobbyManager::OnCreated() {
  // Ends the create, so a later refusal is no longer taken for one of its attempts.
  creating_ = false;
  app().log().Info("ROOM CREATED");
  ShowRoomPanel(true);
  if (auto* room = app().FindObjectOfType<RoomManager>()) room->DefaultRoomSettings();
  ShowOverlay(false);
}

void LobbyManager::OnJoined() {
  ShowRoomPanel(true);
  // The list is rebuilt even if ShowRoomPanel kept the search view in front.
  if (playerList) playerList->UpdatePlayerList();
  ShowNotice("");
  ShowOverlay(false);
}

void LobbyManager::OnJoinFailed(net::JoinError reason, const std::string& detail) {
  // A random search's join that found no room is the search's to answer, not a refusal.
  if (!creating_) {
    if (const auto* search = Search(); search && search->searching()) return;
  }
  // Refusals of attempts 1 to 4 for a taken code send another; the fifth falls through and is
  // shown to the player. creating_ and the overlay stay on between attempts, so no other create or
  // join can slip in.
  if (creating_ && reason == net::JoinError::AlreadyExists &&
      createAttempts_ < kMaxCreateAttempts) {
    app().log().Info("room code " + pendingCode_ + " is taken; drawing another");
    SendCreate();
    return;
  }
  creating_ = false;
  app().log().Warning(std::string("room refused: ") + net::JoinErrorName(reason) +
                      (detail.empty() ? "" : " (" + detail + ")"));
  ShowOverlay(false);
  ShowNotice(RoomCode::RefusalText(reason));
}

void LobbyManager::LeaveRoom() {
  if (auto* match = RunTimeManager::Instance()) match->ExitMatch();
  auto* network = Network(app());
  // The screen is not changed here: OnLeft switches the panels when the service reports that the
  // room was left.
  if (network && network->client().InRoom()) network->client().LeaveRoom();
}

void LobbyManager::OnLeft() {
  if (playerList) playerList->ClearPlayerListLocal();
  ShowRoomPanel(false);
}

// Room panel on one side, main view, other panels and character on the other: exactly one side is
// switched on. The search exception holds only for entering, so leaving a room brings the main
// view back even during a search.
void LobbyManager::ShowRoomPanel(bool inRoom) {
  // The search view stays while a match search or start runs, whatever room it entered.
  if (const auto* search = Search(); inRoom && search && search->searching()) return;
  if (auto* panel = roomPanel.Get()) panel->SetActive(inRoom);
  for (const auto& other : otherPanels) {
    if (auto* panel = other.Get()) panel->SetActive(!inRoom);
  }
  if (auto* main = mainPanel.Get()) main->SetActive(!inRoom);
  if (auto* shown = character.Get()) shown->SetActive(!inRoom);
  if (auto* shown = platform_char.Get()) shown->SetActive(!inRoom);
}

void LobbyManager::ExitGame() {
  app().Quit();
}

void LobbyManager::LogOut() {
  if (engine::GameObject* banner = app().Find("BannerAd")) app().Destroy(*banner);
  auto* profile = GameDataManager::Instance();
  if (!profile) {
    app().log().Warning("lobby: no profile holder to log out with");
    return;
  }
  // A second press while a logout is running is ignored.
  if (!profile->loggingOut()) profile->LogOut();
}

std::string LobbyManager::GenerateRandomName() {
  auto* network = Network(app());
  uint32_t online = network ? network->client().PlayersOnline() : 0;
  // The number is the online count plus one: 41 online gives "Player#42", and without a service it
  // is "Player#1".
  return "Player#" + std::to_string(online + 1);
}

engine::Routine LobbyManager::GenerateRandomName2() {
  std::string url = app().settings().GetString(RandomName::kUrlKey);
  if (url.empty()) {
    SetNickname(GenerateRandomName());
    co_return;
  }
  engine::HttpHandle reply = BackendClient::Of(app()).Http().Get(url);
  // A fixed end time on the app's clock, so a silent name service delays the nickname by about
  // three seconds at most.
  double deadline = app().time().time() + kRandomNameTimeoutSeconds;
  // Named before it is awaited: the predicate owns a copy of the reply's handle.
  engine::Until answered{
      [this, reply, deadline] { return reply.IsDone() || app().time().time() >= deadline; }};
  co_await std::move(answered);
  // Stays empty after a timeout, a failed request or a reply without a usable name; each of these
  // ends in the local name below.
  std::optional<std::string> name;
  if (!reply.IsDone()) {
    app().log().Warning("Error while fetching data from API: no reply in time");
  } else if (reply.Result().Failed()) {
    app().log().Warning("Error while fetching data from API: " + reply.Result().error);
  } else if (auto drawn = RandomName::FromReply(reply.Result().body)) {
    name = RandomName::Clean(*drawn, app().random());
  }
  SetNickname(name ? *name : GenerateRandomName());
}

// The one place where the nickname changes, which keeps the stored copy, the service and the label
// the same.
void LobbyManager::SetNickname(const std::string& name) {
  nickname_ = name;
  if (auto* network = Network(app())) network->client().SetNickname(name);
  if (auto* label = ComponentOf<engine::Text>(playerProfileName_Text)) label->SetText(name);
}

void LobbyManager::ShowNotice(const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(noticeText)) label->SetText(text);
  // An empty text hides the notice, so ShowNotice("") is how callers clear it.
  if (auto* shown = noticeText.Get()) shown->SetActive(!text.empty());
}

void LobbyManager::ShowOverlay(bool show) {
  // Without a RunTimeManager there is no overlay, and requests go on without one.
  if (auto* match = RunTimeManager::Instance()) match->ShowLoadingScreen(show);
}

}  // namespace game
