#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "net/protocol/Messages.h"

namespace net {
class NetworkService;
struct RPCInfo;
}  // namespace net

namespace game {

class RunTimeManager;

// Takes the lobby's players into a match, by either road: a random search (a short show, a
// random join, and when none took, a room of one's own that bots fill and that starts at once),
// or a private room's START (the room opened to searchers for a few seconds, then closed). Every
// peer agrees on the match list and the map list, reports the start and opens the map loader.
// It sits on a network object of the "Lobby" scene; the master client's calls travel through it.
class StartMatchLobby : public engine::Component {
 public:
  static constexpr const char* kFirstScene = "MapLoader";
  static constexpr double kShowSeconds = 3.0;      // the search's show before the random join
  static constexpr double kJoinWaitSeconds = 4.0;  // the join's time before a room of one's own
  static constexpr double kWindowSeconds = 7.0;    // a started room stays open to searchers
  static constexpr double kLoadDelaySeconds = 2.0;
  static constexpr double kWalkSeconds = 0.5;
  static constexpr double kScreenSeconds = 1.0;
  static constexpr uint32_t kLagHandOverMs = 100;
  static constexpr const char* kCreatingText = "Creating new room...";
  static constexpr const char* kSearchingText = "Searching Match...";
  static constexpr const char* kLoadingText = "Loading Map....";
  static constexpr const char* kStartTrigger = "Start";
  static constexpr const char* kCancelTrigger = "Cancel";
  static constexpr const char* kBannerName = "BannerAd";
  static constexpr const char* kLoadingScreenTemplate = "LoadingMapScreen";

  void DescribeFields(engine::Fields& f) override {
    f("searchMatchText", searchMatchText)("anim", anim)("wrapEffect", wrapEffect)(
        "cancelMatchBtn", cancelMatchBtn)("searchButton", searchButton)(
        "defaultCharPos", defaultCharPos)("targetCharPos", targetCharPos)("otherUis", otherUis)(
        "searchMatchPanel", searchMatchPanel)("roomPanel", roomPanel)("mainCamera", mainCamera)(
        "shakeMagnitude", shakeMagnitude);
  }
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartRandomMatch();
  void CancelMatchMaking();
  // START of a private room, on the peer that pressed it.
  void StartMatch();
  void PunStartMatch(const net::RPCInfo& info);
  void PunDelayEnterMatch(const net::RPCInfo& info);
  void LoadMapLoader(const net::RPCInfo& info);
  void SwitchMasterClient();

  // The search or the start is under way and the view shows it.
  bool searching() const { return shaking_; }
  // The map loader is being entered.
  bool entering() const { return entering_; }
  // The search asked the service for a room (a random join, or a room of its own) and has no
  // answer yet: the lobby sends no request of its own meanwhile.
  bool requestInFlight() const { return joining_ || withdrawn_; }

  engine::ObjectRef searchMatchText;
  engine::ObjectRef anim;  // the lobby character: it walks off, its animator takes the triggers
  engine::ObjectRef wrapEffect;
  engine::ObjectRef cancelMatchBtn;
  engine::ObjectRef searchButton;
  engine::Vec3 defaultCharPos{0.0f};
  engine::Vec3 targetCharPos{0.0f};
  std::vector<engine::ObjectRef> otherUis;
  engine::ObjectRef searchMatchPanel;
  engine::ObjectRef roomPanel;
  engine::ObjectRef mainCamera;  // unset: the object tagged "MainCamera"
  float shakeMagnitude = 0.2f;
  engine::Vec3 initialPosition{0.0f};
  bool startRandomMatch = false;
  engine::Event<> onStartedMatch;
  engine::Event<> onCanceledMatch;
  std::string defaultString;

 private:
  net::NetworkService* Network() const;
  RunTimeManager* Match() const;
  bool IsMaster() const;
  // The call carries the relay's master stamp; otherwise it is logged and to be ignored.
  bool FromMaster(const net::RPCInfo& info, const char* call);
  engine::Routine Search();
  engine::Routine DelayEnterMatch();
  engine::Routine EnterMatch();
  // A create of the search's own room was refused: unless the lobby tries again, the search ends.
  engine::Routine EndSearchIfNoRoom();
  engine::Routine Walk(engine::Vec3 target, double seconds);
  void OnJoined();
  void OnJoinFailed(net::JoinError reason, const std::string& detail);
  void OnPlayerEntered();
  void OnRoomChanged(const net::ValueMap& changes);
  // The match list for the room as it is now (its players, and the master's bots).
  void RefreshMatchList();
  void SetRoom(bool visible, bool open);
  // The lobby gives way to the search view, the camera shakes and the character sets off.
  void ShowMatchView();
  void UseMatchMaps();
  void SetStatus(const std::string& text);
  std::string Status() const;
  void Show(const engine::ObjectRef& ref, bool shown);
  void Trigger(const char* name);
  engine::GameObject* Camera() const;

  engine::RoutineHandle search_;
  engine::RoutineHandle window_;
  engine::RoutineHandle walk_;
  bool shaking_ = false;
  bool joining_ = false;    // a random join is in flight
  bool withdrawn_ = false;  // the search was cancelled while its join was in flight
  bool entering_ = false;
  bool started_ = false;  // PunStartMatch ran on this peer
  bool createAsked_ = false;
  int joinedListener_ = 0;
  int failedListener_ = 0;
  int enteredListener_ = 0;
  int propertiesListener_ = 0;
  int leftListener_ = 0;
};

}  // namespace game
