#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/MapData.h"
#include "game/round/GameModeType.h"
#include "game/round/RoundPhase.h"
#include "game/round/RoundReconciler.h"
#include "game/round/RoundTimer.h"

namespace net {
struct RPCInfo;
struct PlayerInfo;
enum class RpcMode : uint8_t;
}  // namespace net

namespace game {

class LoadingMapScreen;
class MasterRole;
class Round;
class RoundRules;
class RunTimeManager;
class StartSync;

// The round controller of a map scene: it runs one round from the scene's start until the next
// scene is chosen. What all peers must share is decided by the master client and sent through
// this object's network view; every peer then runs the same steps, moving the App's Round
// (game/round) through its phases and announcing each moment on it for whoever shows the round
// (game/hud). What the round's kind decides comes from its rules.
class GameManager : public engine::Component {
 public:
  using GameModeType = game::GameModeType;
  using RoundState = RoundPhase;

  static constexpr double kIntroDelaySeconds = 4.0;
  // A setting that, when above 0, shortens every round's time limit to at most this many
  // seconds (test and load runs: a match still plays every round to its end). Every peer of a
  // room must be given the same.
  static constexpr const char* kMaxRoundSecondsSetting = "rounds.maxSeconds";

  GameManager();
  ~GameManager() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void DescribeFields(engine::Fields& f) override {
    f("gameMode", gameMode)("totalTime", totalTime)("cameraIntro", cameraIntro)(
        "playOnAwakeTime", playOnAwakeTime)("mainCamera", mainCamera)("audioSource", audioSource)(
        "musicSource", musicSource)("countDownTickClip", countDownTickClip);
  }

  // The quota of this round's kind for the match list.
  int GetMaxPlayer() const;
  const RoundRules& rules() const { return *rules_; }
  bool CanLocalPlay() const;
  // Index of the first occurrence of the largest value; -1, logged, for an empty list.
  int FindMaxFinishTime(const std::vector<int64_t>& finishTimes) const;
  // Seconds left on the round timer, which counts fixed-step ticks.
  float currentTime() const;
  // Leaves `seconds` on the running timer (a round whose time is nearly up).
  void SetTimeLeft(float seconds);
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
  // The master's settled lists of the round: qualified in order, then eliminated.
  void PunRoundEnd(std::vector<std::string> qualified, std::vector<std::string> eliminated,
                   const net::RPCInfo& info);
  void PlayerJoin(const net::RPCInfo& info);
  void PunCustomRoundOver(const net::RPCInfo& info);

  RoundState state() const { return state_; }
  // Ready signals heard so far.
  int readyToStart() const;
  // The round's end is due (its quota is reached or its time is up): where survivors qualify,
  // their qualifications go out before the end does.
  engine::Event<> endDue;

  // Designer fields. The cameras, sources and clip are the HUD's to play.
  GameModeType gameMode = GameModeType::FinishLine;
  float totalTime = 180.0f;
  engine::ObjectRef cameraIntro;
  float playOnAwakeTime = 3.0f;  // length of the intro flight
  engine::ObjectRef mainCamera;
  engine::ObjectRef audioSource;  // intro music and one-shot sounds
  engine::ObjectRef musicSource;  // the round's music
  std::string countDownTickClip;

  MapData mapData;
  bool start = false;
  int maxPlayer = 0;
  bool roundStart = false;
  bool introFinished = false;
  std::vector<std::string> nonQualifiedNames;
  bool allQualified = false;
  std::vector<int64_t> timeFinished;

 private:
  int Names() const;
  void SetState(RoundState state);
  void Send(const char* operation, net::RpcMode mode);
  void CheckEnd();
  void ShareClockStart(const net::RPCInfo& info);
  void StepAside(bool flush);
  engine::Routine IntroFlight();
  engine::Routine Countdown();
  engine::Routine EndOfRound();

  void Recorded(int64_t timeStamp);
  bool LateForTheEnd(const std::string& name) const;

  engine::Ref<RunTimeManager> match_;
  Round* round_ = nullptr;
  const RoundRules* rules_ = nullptr;
  std::unique_ptr<MasterRole> master_;
  std::unique_ptr<StartSync> sync_;
  engine::Ref<LoadingMapScreen> screen_;
  RoundReconciler reconciler_;
  RoundTimer timer_;
  RoundState state_ = RoundState::Arriving;
  bool maxFromMaster_ = false;
  bool endRequested_ = false;
  bool roundEnded_ = false;
  bool countdownStarted_ = false;
  bool customMovedOn_ = false;
  bool timeUp_ = false;
  bool started_ = false;
  int pausedListener_ = 0;
  int focusListener_ = 0;
};

}  // namespace game
