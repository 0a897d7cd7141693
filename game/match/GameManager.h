#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/GameModeType.h"
#include "game/match/MapData.h"

namespace engine {
class GameObject;
}
namespace net {
class NetworkService;
class NetworkView;
struct RPCInfo;
struct PlayerInfo;
}  // namespace net

namespace game {

class CanvasGameManager;
class RunTimeManager;

// The round controller of a map scene: it runs one round from the scene's start until the next
// scene is chosen. What all peers must share is decided by the master client and sent through
// this object's network view; every peer then runs the same steps.
class GameManager : public engine::Component {
 public:
  using GameModeType = game::GameModeType;

  // Where the round stands; every peer passes through these in order.
  enum class RoundState {
    Arriving,
    IntroFlight,
    WaitingReady,
    Countdown,
    Running,
    Reconciling,
    RoundOver
  };
  static const char* StateName(RoundState state);

  static constexpr double kJoinGraceSeconds = 1.0;
  static constexpr double kStartWaitSeconds = 4.0;
  static constexpr double kStartWarnSeconds = 1.0;
  static constexpr double kIntroDelaySeconds = 4.0;
  static constexpr double kReadyFallbackSeconds = 7.0;
  static constexpr double kBannerSeconds = 2.5;
  static constexpr double kNobodyQualifiedSeconds = 0.6;
  static constexpr uint32_t kLagHandOverMs = 100;
  // How long a requested hand-over may take before this peer takes the role up again.
  static constexpr double kHandOverWaitSeconds = 2.0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("gameMode", gameMode)("totalTime", totalTime)("cameraIntro", cameraIntro)(
        "playOnAwakeTime", playOnAwakeTime)("mainCamera", mainCamera)("audioSource", audioSource)(
        "musicSource", musicSource)("countDownTickClip", countDownTickClip);
  }

  // The quota: names that qualify (FinishLine, Custom) or are eliminated (Survival).
  static int QuotaFor(int names, GameModeType mode, int maxPlayerWin);
  int GetMaxPlayer() const;
  bool CanLocalPlay() const;
  // Index of the first occurrence of the largest value; -1, logged, for an empty list.
  int FindMaxFinishTime(const std::vector<int64_t>& finishTimes) const;
  static std::string FormatTime(float seconds);
  void UpdateTimerText();
  void TimerFinished(float time);
  void StartTimer() { isTimerRunning = true; }
  void ResetTimer();
  void CountDownTick(const std::string& num);
  void ShowBanner(const engine::ObjectRef& banner);
  void ShowBannerAllPlayers();
  // Fades the round music out (audible for half a second) and stops it.
  void StopFadeAudioMusic();
  // Master client: ends the round once, whichever path asks first.
  void RoundEnd();

  // Written by the finish line (or a special round) on every peer, with the owner's time stamp.
  void RecordQualified(const std::string& name, int64_t timeStamp);
  void RecordEliminated(const std::string& name, int64_t timeStamp);

  // RPC receivers. Every one takes the call's details, so who sent it can be checked.
  void SetMaxQualifiedCount(int32_t value, const net::RPCInfo& info);
  void StartRound(const net::RPCInfo& info);
  void ReadyToStart(const net::RPCInfo& info);
  void CountingGameReady(const net::RPCInfo& info);
  void PunRoundEnd(const net::RPCInfo& info);
  void PlayerJoin(const net::RPCInfo& info);
  void PunCustomRoundOver(const net::RPCInfo& info);

  RoundState state() const { return state_; }
  engine::Event<RoundState> stateChanged;
  engine::Event<> timeEnded;
  engine::Event<> gameEnded;
  engine::Event<> onIntroPlayed;
  engine::Event<> GameRoundEvent;

  // Designer fields.
  GameModeType gameMode = GameModeType::FinishLine;
  float totalTime = 180.0f;
  engine::ObjectRef cameraIntro;
  float playOnAwakeTime = 3.0f;  // length of the intro flight
  engine::ObjectRef mainCamera;
  engine::ObjectRef audioSource;  // intro music and one-shot sounds
  engine::ObjectRef musicSource;  // the round's music
  std::string countDownTickClip;

  MapData mapData;
  engine::Ref<engine::GameObject> mainCanvas;
  engine::Ref<CanvasGameManager> canvasManager;
  bool start = false;
  bool isTimerRunning = false;
  float currentTime = 180.0f;
  int maxPlayer = 0;
  bool roundStart = false;
  bool introFinished = false;
  std::vector<std::string> nonQualifiedNames;
  bool allQualified = false;
  int readyToStart = 0;
  std::vector<int64_t> timeFinished;

 private:
  struct Entry {
    int64_t stamp;
    size_t order;
  };

  RunTimeManager* Match() const;
  net::NetworkService* Network() const;
  net::NetworkView* View() const;
  bool Connected() const;
  bool IsMaster() const;
  bool FromMaster(const net::RPCInfo& info, const char* call) const;
  int Names() const;
  void SetState(RoundState state);
  void Send(const char* operation, int mode);

  void CheckPlayerReady();
  void RoundReady();
  engine::Routine JoinGrace();
  engine::Routine WaitForPlayers();
  engine::Routine IntroFlight();
  engine::Routine ReadyFallback();
  engine::Routine Countdown();
  engine::Routine EndOfRound();
  engine::Routine CustomMoveOn();
  engine::Routine BannerRoutine(engine::ObjectRef banner);
  engine::Routine FadeOutAudio();
  void PlayOneShot(const std::string& clip);

  void HoldCharacters();
  void ReleaseCharacters();
  void FreezeCharacters();
  void RebuildPlayersObj();
  void UpdateCounter();
  void LagCheck();
  // One pass of the end-of-round reconciliation; false when both lists fit the quota.
  bool ReconcileOnce();
  void TrimToQuota();
  void OnPlayerLeft(const net::PlayerInfo& player);
  void OnDisconnected();
  std::string ChooseNextScene() const;
  void RecordResult(const std::string& nextScene);

  std::vector<Entry> qualifiedStamps_;
  std::vector<Entry> eliminatedStamps_;
  size_t arrivals_ = 0;
  RoundState state_ = RoundState::Arriving;
  bool maxFromMaster_ = false;
  bool endRequested_ = false;
  bool roundEnded_ = false;
  bool countdownStarted_ = false;
  bool customMovedOn_ = false;
  bool timeUp_ = false;
  bool handOverAsked_ = false;
  double handOverAskedAt_ = 0.0;
  bool started_ = false;
  int leftListener_ = 0;
  int disconnectListener_ = 0;
  int masterListener_ = 0;
  engine::RoutineHandle checkPlayerDisconnected;
  engine::RoutineHandle checkRoundStartCorountine;
  engine::RoutineHandle introRoutine_;
};

}  // namespace game
