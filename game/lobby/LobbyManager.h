#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Routine.h"
#include "net/protocol/Messages.h"

namespace game {

class RoomPlayerList;
class StartMatchLobby;

// The "Lobby" scene's entry point: the player's nickname on the room service, the profile name,
// private rooms created under a five-digit code or joined by one, leaving, logging out and
// quitting (the balances show themselves: BalanceValueUI). A refused join or create is shown to
// the player with its reason; a create that meets a taken code draws a new one a few times
// before it gives up.
class LobbyManager : public engine::Component {
 public:
  static constexpr const char* kLoadingScene = "Loading";
  static constexpr const char* kSignInScene = "AuthUser";
  static constexpr int kMaxCreateAttempts = 5;
  static constexpr int kRoomSize = 20;
  static constexpr double kRandomNameTimeoutSeconds = 3.0;
  // Panels over the lobby that close on Escape themselves carry this tag.
  static constexpr const char* kModalTag = "Modal";

  void DescribeFields(engine::Fields& f) override {
    f("roomPanel", roomPanel)("otherPanels", otherPanels)("mainPanel", mainPanel)(
        "exitGameUi", exitGameUi)("inputRoomCode", inputRoomCode)("playerProfileName_Text",
                                                                  playerProfileName_Text)(
        "DisconnectedMessagePrefab", DisconnectedMessagePrefab)("character", character)(
        "platform_char", platform_char)("noticeText", noticeText)("createButton", createButton)(
        "joinButton", joinButton)("leaveButton", leaveButton)("logoutButton", logoutButton)(
        "quitButton", quitButton)("quitYesButton", quitYesButton)("quitNoButton", quitNoButton);
  }
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void CreateRoom();
  void QuickCreateRoom();
  std::string GenerateRoomCode();
  void JoinRoom();
  void LeaveRoom();
  void ExitGame();
  void LogOut();
  std::string GenerateRandomName();
  // The nickname from the random-name service (when the settings name one), else the above.
  engine::Routine GenerateRandomName2();

  // The room options of every room made here.
  static net::RoomOptions LobbyRoomOptions();

  engine::ObjectRef roomPanel;
  std::vector<engine::ObjectRef> otherPanels;
  engine::ObjectRef mainPanel;
  engine::ObjectRef exitGameUi;
  engine::ObjectRef inputRoomCode;
  engine::ObjectRef playerProfileName_Text;
  std::string DisconnectedMessagePrefab = "DisconnectedMessage";
  engine::ObjectRef character;
  engine::ObjectRef platform_char;
  engine::ObjectRef noticeText;  // why a room could not be entered
  engine::ObjectRef createButton;
  engine::ObjectRef joinButton;
  engine::ObjectRef leaveButton;
  engine::ObjectRef logoutButton;
  engine::ObjectRef quitButton;
  engine::ObjectRef quitYesButton;
  engine::ObjectRef quitNoButton;

  RoomPlayerList* playerList = nullptr;
  const std::string& nickname() const { return nickname_; }
  // A create is on its way (and may be sent again under another code).
  bool creating() const { return creating_; }

 private:
  void Bind(const engine::ObjectRef& button, void (LobbyManager::*operation)());
  const StartMatchLobby* Search() const;
  void Listen();
  void Create(bool overlay);
  void SendCreate();
  void OnCreated();
  void OnJoined();
  void OnJoinFailed(net::JoinError reason, const std::string& detail);
  void OnLeft();
  void ShowRoomPanel(bool inRoom);
  void ShowNotice(const std::string& text);
  void ShowOverlay(bool show);
  void SetNickname(const std::string& name);
  void OpenExitDialog();
  void CloseExitDialog();

  std::string nickname_;
  std::string pendingCode_;
  int createAttempts_ = 0;
  bool creating_ = false;
  int createdListener_ = 0;
  int joinedListener_ = 0;
  int failedListener_ = 0;
  int leftListener_ = 0;
  int disconnectedListener_ = 0;
};

}  // namespace game
