#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"
#include "net/protocol/Messages.h"

namespace net {
class NetworkService;
}

namespace game {

// The "Loading" scene's controller: it waits until the player's profile is loaded and the content
// gate is open, connects to the room service in the stored region, and opens the lobby. A failed
// or lost connection closes the gate; it opens again by itself after a backoff (doubling per
// failure up to a cap) or at once through the Retry button, so the scene never hangs on a dead
// service. Entered while still connected (after a match), it only waits for the profile.
class ConnectAndLoad : public engine::Component {
 public:
  static constexpr const char* kRegionKey = "Region";
  static constexpr const char* kDefaultRegion = "asia";
  static constexpr const char* kSignInScene = "AuthUser";
  // The match state's template, made here when no earlier scene made it.
  static constexpr const char* kMatchStateTemplate = "RunTimeManager";

  void DescribeFields(engine::Fields& f) override {
    f("lobbySceneName", lobbySceneName)("textInfo", textInfo)("retryButton", retryButton)(
        "waitForContent", waitForContent)("retryFirstSeconds", retryFirstSeconds)(
        "retryMaxSeconds", retryMaxSeconds)("attemptSpacingSeconds", attemptSpacingSeconds);
  }
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The content check opens (true) or closes (false) the gate.
  void StatusLoad(bool value);
  // The Retry button: the gate opens now instead of after the backoff.
  void Retry();
  // The region the stored settings name.
  static std::string StoredRegion(engine::App& app);

  std::string lobbySceneName = "Lobby";
  engine::ObjectRef textInfo;     // the status line
  engine::ObjectRef retryButton;  // shown while a retry waits
  // False: no content check runs in this build, so the gate opens at start.
  bool waitForContent = false;
  double retryFirstSeconds = 1.0;
  double retryMaxSeconds = 30.0;
  double attemptSpacingSeconds = 0.2;

  bool canLoad = false;
  engine::RoutineHandle connectingCoroutine;
  // Failures since the last connection; the next wait is the first one doubled that many times.
  int failures() const { return failures_; }
  double NextRetrySeconds() const;

 private:
  net::NetworkService* Network() const;
  bool ProfileLoaded() const;
  void ShowStatus(const std::string& text);
  void ShowRetry(bool show);
  void OnConnected();
  void OnDisconnected(net::DisconnectCause cause, const std::string& detail);
  void OpenLobby();
  engine::Routine Connecting();
  engine::Routine ForceLoadScene();
  engine::Routine ReopenAfter(double seconds);

  int failures_ = 0;
  bool lobbyOpening_ = false;
  int connectedListener_ = 0;
  int disconnectedListener_ = 0;
  engine::RoutineHandle retryWait_;
};

}  // namespace game
