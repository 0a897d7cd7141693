/*
 * Drives the loading scene as a small state machine, stepped by Update and by the service's
 * events. Start asks for the profile and hooks the listeners; Update then starts Connecting once
 * canLoad, the profile and the connection state allow it. The connected event leads to OpenLobby,
 * while a disconnect closes canLoad and schedules ReopenAfter, whose Retry opens it for Update to
 * try again. lobbyOpening_ ends the cycle: once it is set, no new attempt or backoff starts.
 */
#include "game/lobby/ConnectAndLoad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/AccountKeys.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

namespace {
constexpr int kHandheldFrameRate = 120;

std::string Seconds(double seconds) {
  char text[32];
  // Rounded up so that a short wait does not read as zero: 0.4 gives "1", 16 gives "16".
  std::snprintf(text, sizeof text, "%.0f", std::ceil(seconds));
  return text;
}
}  // namespace

std::string ConnectAndLoad::StoredRegion(engine::App& app) {
  return app.store().GetString(kRegionKey, kDefaultRegion);
}

net::NetworkService* ConnectAndLoad::Network() const {
  return app().Service<net::NetworkService>();
}

bool ConnectAndLoad::ProfileLoaded() const {
  // Runs that skip signing in have no profile holder: there is nothing to wait for.
  auto* profile = GameDataManager::Instance();
  return !profile || profile->isLoad;
}

void ConnectAndLoad::Awake() {
  if (!RunTimeManager::Instance()) app().Instantiate(kMatchStateTemplate);
}

void ConnectAndLoad::Start() {
  // An expired session sends the player back to sign in from inside the load.
  if (auto* profile = GameDataManager::Instance()) profile->LoadUserData();
  if (engine::Input::Of(app()).handheld()) {
    engine::Screen::Of(app()).targetFrameRate = kHandheldFrameRate;
  }
  if (auto* button = ComponentOf<engine::Button>(retryButton)) {
    // The button is a separate object that may outlive this component, so the listener holds a Ref
    // and checks it on each click.
    engine::Ref<ConnectAndLoad> self = RefTo<ConnectAndLoad>();
    button->onClick.AddListener([self] {
      if (auto* loader = self.Get()) loader->Retry();
    });
  }
  ShowRetry(false);
  auto* network = Network();
  if (!network) {
    ShowStatus("No game server is configured.");
    app().log().Error("loading: no room service in this program");
    return;
  }
  // These two listeners capture this directly, so OnDestroy has to remove them by the ids kept
  // here.
  connectedListener_ = network->connected.AddListener([this] { OnConnected(); });
  disconnectedListener_ = network->disconnected.AddListener(
      [this](net::DisconnectCause cause, const std::string& detail) {
        OnDisconnected(cause, detail);
      });
  // With the connection already up there is no connected event to wait for, so this path leads to
  // the lobby itself.
  if (network->client().IsConnectedAndReady()) {
    StartRoutine(ForceLoadScene());
    return;
  }
  if (!waitForContent) canLoad = true;
  ShowStatus("Connecting...");
}

void ConnectAndLoad::OnDestroy() {
  auto* network = Network();
  if (!network) return;
  // An id still at 0 means the listener was never added.
  if (connectedListener_) network->connected.RemoveListener(connectedListener_);
  if (disconnectedListener_) network->disconnected.RemoveListener(disconnectedListener_);
}

void ConnectAndLoad::Update() {
  auto* network = Network();
  if (!network || lobbyOpening_) return;
  if (!canLoad || !ProfileLoaded() || network->client().IsConnected() || connectingCoroutine) {
    return;
  }
  connectingCoroutine = StartRoutine(Connecting());
}

engine::Routine ConnectAndLoad::Connecting() {
  auto* network = Network();
  std::string region = StoredRegion(app());
  // The service learns the nickname when the connection is made: the signed-in user's name.
  std::string user = app().store().GetString(AccountKeys::kAccountUsername);
  if (!user.empty()) network->client().SetNickname(user);
  if (!network->client().Connect(region)) {
    // Only a region outside the table refuses here: an attempt already under way is excluded by
    // the caller.
    app().log().Warning("loading: no room service for the region \"" + region + "\"");
    // A refused Connect takes the same path as a lost connection, so the gate closes and the
    // backoff starts.
    OnDisconnected(net::DisconnectCause::ConnectFailed, "unknown region " + region);
  } else {
    ShowStatus("Connecting to the game server (" + region + ")...");
  }
  // The handle stays set through this pause, which keeps Update from starting another attempt on
  // the next frame.
  co_await engine::Seconds{attemptSpacingSeconds};
  connectingCoroutine.Reset();
}

void ConnectAndLoad::OnConnected() {
  auto& client = Network()->client();
  app().log().Info("Connected to the room service in region " + client.Region());
  failures_ = 0;
  // A backoff still pending would otherwise call Retry and put "Connecting..." back on the status
  // line.
  StopRoutine(retryWait_);
  ShowRetry(false);
  // The lobby's read-outs start from fresh statistics.
  client.RequestLobbyStats();
  OpenLobby();
}

void ConnectAndLoad::OnDisconnected(net::DisconnectCause cause, const std::string& detail) {
  std::string why = net::DisconnectCauseName(cause);
  if (!detail.empty()) why += ": " + detail;
  app().log().Warning("Disconnected from the room service (" + why + ")");
  canLoad = false;
  if (lobbyOpening_) return;
  // Read before the count goes up, so the first failure waits retryFirstSeconds undoubled.
  double wait = NextRetrySeconds();
  ++failures_;
  ShowStatus("Cannot reach the game server (" + why + "). Retrying in " + Seconds(wait) + " s...");
  ShowRetry(true);
  StopRoutine(retryWait_);
  retryWait_ = StartRoutine(ReopenAfter(wait));
}

double ConnectAndLoad::NextRetrySeconds() const {
  // With the default fields the waits run 1, 2, 4, 8, 16 and then 30, since 32 is over the cap.
  // The exponent stops at 30 to keep the power bounded during a long outage.
  double wait = retryFirstSeconds * std::pow(2.0, std::min(failures_, 30));
  return std::min(wait, retryMaxSeconds);
}

engine::Routine ConnectAndLoad::ReopenAfter(double seconds) {
  co_await engine::Seconds{seconds};
  // Cleared first because Retry stops whatever retryWait_ holds, which would be this very routine.
  retryWait_.Reset();
  Retry();
}

void ConnectAndLoad::Retry() {
  StopRoutine(retryWait_);
  ShowRetry(false);
  ShowStatus("Connecting...");
  // This only opens the gate; Update makes the attempt. failures_ is kept, so the backoff goes on
  // from where it was.
  StatusLoad(true);
}

void ConnectAndLoad::StatusLoad(bool value) {
  canLoad = value;
}

engine::Routine ConnectAndLoad::ForceLoadScene() {
  ShowStatus("Loading Data...");
  co_await engine::Seconds{0.5};
  co_await engine::Until{[this] { return ProfileLoaded(); }};
  OpenLobby();
}

void ConnectAndLoad::OpenLobby() {
  // The connection and the return from a match can both ask; the lobby opens once.
  if (lobbyOpening_) return;
  // Not cleared again in this component: from here on Update and OnDisconnected start nothing more
  // while the lobby loads.
  lobbyOpening_ = true;
  app().scenes().LoadSceneAsync(lobbySceneName);
}

void ConnectAndLoad::ShowStatus(const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(textInfo)) label->SetText(text);
}

void ConnectAndLoad::ShowRetry(bool show) {
  if (auto* button = retryButton.Get()) button->SetActive(show);
}

}  // namespace game
