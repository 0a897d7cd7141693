#include "game/match/GameManager.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Physics.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MasterRole.h"
#include "game/match/MatchRpc.h"
#include "game/match/RoundClose.h"
#include "game/match/RunTimeManager.h"
#include "game/match/StartSync.h"
#include "game/round/Round.h"
#include "game/round/RoundRules.h"
#include "game/rounds/RoundKinds.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/StreamMath.h"

namespace game {

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

int GameManager::Names() const {
  auto* match = match_.Get();
  return match ? static_cast<int>(match->currentNames().size()) : 0;
}

void GameManager::SetState(RoundState state) {
  if (state_ == state) return;
  state_ = state;
  round_->Advance(state);
}

void GameManager::Send(const char* operation, net::RpcMode mode) {
  if (auto* view = GetComponent<net::NetworkView>()) view->RPC(operation, mode);
}

void GameManager::Awake() {
  rules_ = &RulesFor(gameMode, app().log());
  round_ = &Round::Of(app());
  round_->Begin(*this, *rules_);
  master_ = std::make_unique<MasterRole>(app(), [this] {
    if (auto* match = match_.Get()) match->LeaveForLostConnection();
  });
  sync_ = std::make_unique<StartSync>(StartSync::Context{
      *this, *master_, [this] { return match_.Get(); }, [this] { return screen_.Get(); },
      [this](const char* operation, net::RpcMode mode) { Send(operation, mode); },
      [this] { return Names(); }, [this] { return CanLocalPlay(); },
      [this] { return roundStart || introFinished; }});
  // A master that the system pauses, or that loses the focus, cannot keep the round going.
  pausedListener_ = app().paused.AddListener([this](bool paused) {
    if (paused) StepAside(true);
  });
  focusListener_ = app().focusChanged.AddListener([this](bool focused) {
    if (!focused) StepAside(false);
  });
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RegisterRpc(rpc::kSetMaxQualifiedCount, *this, &GameManager::SetMaxQualifiedCount);
    view->RegisterRpc(rpc::kStartRound, *this, &GameManager::StartRound);
    view->RegisterRpc(rpc::kReadyToStart, *this, &GameManager::ReadyToStart);
    view->RegisterRpc(rpc::kCountingGameReady, *this, &GameManager::CountingGameReady);
    view->RegisterRpc(rpc::kPunRoundEnd, *this, &GameManager::PunRoundEnd);
    view->RegisterRpc(rpc::kPlayerJoin, *this, &GameManager::PlayerJoin);
    view->RegisterRpc(rpc::kPunCustomRoundOver, *this, &GameManager::PunCustomRoundOver);
  }
}

void GameManager::OnDestroy() {
  app().paused.RemoveListener(pausedListener_);
  app().focusChanged.RemoveListener(focusListener_);
  if (round_) round_->End(*this);
  sync_.reset();
  master_.reset();
}

void GameManager::Start() {
  auto* match = RunTimeManager::Instance();
  if (!match) return;
  match_ = match->RefTo<RunTimeManager>();
  if (auto* screen = LoadingMapScreen::Instance()) screen_ = screen->RefTo<LoadingMapScreen>();
  if (match->targetMap) mapData = *match->targetMap;
  round_->UseSettings(mapData.Settings);
  round_->UseEntrants(match->currentNames());
  if (auto* physics = app().Service<engine::Physics>()) {
    physics->SetGravity(engine::Vec3(0.0f, mapData.Settings.gravity, 0.0f));
  }
  if (!master_->Connected() || !match->qualifiedNames().empty()) return;
  started_ = true;
  if (double most = app().settings().Get<double>(kMaxRoundSecondsSetting, 0.0); most > 0.0) {
    totalTime = std::min(totalTime, static_cast<float>(most));
  }
  timer_.Reset(totalTime);
  round_->prepared.Invoke();
  // Every peer can work the quota out from the match list it shares with the master. A peer
  // whose map scene is still loading may never see the master's call (held calls for objects
  // that do not exist yet expire), and a quota of 0 would end and empty its round.
  if (!maxFromMaster_ || master_->Decides()) maxPlayer = GetMaxPlayer();
  if (master_->Decides()) {
    if (auto* view = GetComponent<net::NetworkView>()) {
      view->RPC(rpc::kSetMaxQualifiedCount, net::RpcMode::AllBufferedViaServer, int32_t{maxPlayer});
    }
  }
  round_->countsChanged.Invoke();
  sync_->Arrive();
}

int GameManager::GetMaxPlayer() const {
  auto* match = match_.Get();
  return rules_->Quota(Names(), match ? match->maxPlayerWin : 3);
}

bool GameManager::CanLocalPlay() const {
  auto* match = match_.Get();
  return match && std::ranges::find(match->currentNames(), match->LocalNickname()) !=
                      match->currentNames().end();
}

int GameManager::FindMaxFinishTime(const std::vector<int64_t>& finishTimes) const {
  if (finishTimes.empty()) {
    app().log().Error("No finish times recorded.");
    return -1;
  }
  auto it = std::max_element(finishTimes.begin(), finishTimes.end());
  return static_cast<int>(it - finishTimes.begin());
}

float GameManager::currentTime() const {
  return static_cast<float>(timer_.SecondsLeft(app().time().tick()));
}

void GameManager::SetTimeLeft(float seconds) {
  timer_.SetSecondsLeft(seconds, app().time().tick());
}

void GameManager::RecordQualified(const std::string& name, int64_t timeStamp) {
  if (!match_ || LateForTheEnd(name)) return;
  match_->AddQualified(name);
  reconciler_.Qualified(timeStamp);
  Recorded(timeStamp);
}

void GameManager::RecordEliminated(const std::string& name, int64_t timeStamp) {
  if (LateForTheEnd(name)) return;
  nonQualifiedNames.push_back(name);
  reconciler_.Eliminated(timeStamp);
  Recorded(timeStamp);
}

bool GameManager::LateForTheEnd(const std::string& name) const {
  if (!roundEnded_) return false;
  app().log().Info("round: " + (name.empty() ? std::string("an entry") : name) +
                   " arrived after the end and is not counted");
  return true;
}

void GameManager::Recorded(int64_t timeStamp) {
  if (timeStamp >= 0) timeFinished.push_back(timeStamp);
  round_->countsChanged.Invoke();
}

// --- arrival, intro and the ready count ---

void GameManager::StartRound(const net::RPCInfo&) {
  // `start` is cleared again at round over; a latecomer's StartRound must not replay the intro
  // of a round that has already been played.
  if (start || introFinished || roundEnded_) return;
  start = true;
  sync_->Started();
  SetState(RoundState::IntroFlight);
  StartRoutine(IntroFlight());
}

engine::Routine GameManager::IntroFlight() {
  if (!match_) co_return;
  if (!match_->qualifiedNames().empty()) co_await engine::NextFrame{};
  co_await engine::Seconds{kIntroDelaySeconds};
  round_->introStarted.Invoke();
  if (auto* screen = screen_.Get()) screen->HideScreen();
  co_await engine::Seconds{static_cast<double>(playOnAwakeTime)};
  SetState(RoundState::WaitingReady);
  sync_->Ready();
}

void GameManager::ReadyToStart(const net::RPCInfo&) {
  sync_->CountReady();
}

int GameManager::readyToStart() const {
  return sync_ ? sync_->ready() : 0;
}

void GameManager::CountingGameReady(const net::RPCInfo& info) {
  if (!master_->FromMaster(info, rpc::kCountingGameReady) || countdownStarted_) return;
  countdownStarted_ = true;
  ShareClockStart(info);
  sync_->CountdownStarted();
  StartRoutine(Countdown());
}

// The round runs, on the room's clock, one countdown after the master sent it; each peer turns
// that moment into a tick of its own, so a peer that heard the call late starts its obstacles
// where the others' already are.
void GameManager::ShareClockStart(const net::RPCInfo& info) {
  if (info.serverMicros <= 0) return;
  double beat = round_->countdownBeat();
  int64_t countdown = engine::Time::SecondsToMicros(beat * 1.425 * 3 + beat);
  int64_t untilStart = info.serverMicros + countdown - net::StreamClock(app());
  // Rounded to the nearest tick, half away from zero.
  int64_t half = engine::Time::kTickMicros / 2;
  int64_t ticks =
      (untilStart >= 0 ? untilStart + half : untilStart - half) / engine::Time::kTickMicros;
  round_->UseClockStart(app().time().tick() + ticks);
}

engine::Routine GameManager::Countdown() {
  SetState(RoundState::Countdown);
  if (!match_) co_return;
  if (!match_->CanRewardCrown()) app().log().Info("round: this match gives no crowns");
  introFinished = true;
  match_->RestartArrivals();
  if (!match_->currentPlayersObj().empty()) co_await engine::NextFrame{};
  match_->CollectCharacters(*round_);

  double beat = round_->countdownBeat();
  round_->countdownTick.Invoke("3");
  for (const char* next : {"2", "1", "GOOO!"}) {
    co_await engine::Seconds{beat * 1.425};
    round_->countdownTick.Invoke(next);
  }
  co_await engine::Seconds{beat};
  roundStart = true;
  // A map without a timer keeps its full time on the clock.
  if (mapData.Settings.useTimeFinish) timer_.Start(app().time().tick());
  // Releases every participant, each from this tick.
  SetState(RoundState::Running);
}

// --- every frame ---

void GameManager::Update() {
  if (!started_ || !master_->Connected() || !match_) return;
  if (auto* screen = screen_.Get()) {
    screen->SetPlayerInMatch(std::to_string(match_->joinMap()) + "/" + std::to_string(Names()));
  }
  if (mapData.Settings.useTimeFinish && timer_.RunOut(app().time().tick())) {
    timer_.Stop(app().time().tick());
    timeUp_ = true;
    endDue.Invoke();
    if (master_->Decides()) RoundEnd();
    app().log().Info("Timer Finished!");
  }
  CheckEnd();
  // The end of a round that is due is this master's to send, not to hand on.
  master_->CheckLag(roundStart && !allQualified && !timeUp_, *match_);
}

void GameManager::CheckEnd() {
  if (!roundStart) return;
  int qualified = static_cast<int>(match_->qualifiedNames().size());
  int eliminated = static_cast<int>(nonQualifiedNames.size());
  if (!allQualified && maxPlayer > 0 && (qualified >= maxPlayer || eliminated >= maxPlayer)) {
    allQualified = true;
    // The survivors' qualifications must go out before the end, or peers would reconcile the
    // round without them.
    if (master_->Decides() && rules_->SurvivorsQualify()) endDue.Invoke();
  }
  // A master that took over after the end was due (a hand-over, or the old master left) ends the
  // round in its place; RoundEnd sends at most once.
  if ((allQualified || timeUp_) && master_->Decides()) RoundEnd();
}

void GameManager::StepAside(bool flush) {
  if (auto* match = match_.Get(); match && master_) {
    master_->StepAside(roundStart && !allQualified && !timeUp_, *match, flush);
  }
}

// --- the end ---

void GameManager::RoundEnd() {
  if (endRequested_) return;
  endRequested_ = true;
  if (!match_) return;
  // The end carries this master's settled lists: a qualification still on its way to another
  // peer when the end goes out would otherwise count there and not here.
  std::vector<std::string> qualified = match_->qualifiedNames();
  std::vector<std::string> eliminated = nonQualifiedNames;
  RoundReconciler settling = reconciler_;
  settling.TrimToQuota(qualified, maxPlayer, *rules_);
  size_t passes = qualified.size() + eliminated.size() + 1;
  while (passes-- > 0 && settling.ReconcileOnce(qualified, eliminated, maxPlayer, *rules_)) {
  }
  if (auto* view = GetComponent<net::NetworkView>()) {
    view->RPC(rpc::kPunRoundEnd, net::RpcMode::All, qualified, eliminated);
  }
}

void GameManager::SetMaxQualifiedCount(int32_t value, const net::RPCInfo& info) {
  if (!master_->FromMaster(info, rpc::kSetMaxQualifiedCount)) return;
  maxPlayer = value;
  maxFromMaster_ = true;
  round_->countsChanged.Invoke();
}

void GameManager::PlayerJoin(const net::RPCInfo&) {
  if (auto* match = match_.Get()) match->CountArrival();
}

void GameManager::PunRoundEnd(std::vector<std::string> qualified,
                              std::vector<std::string> eliminated, const net::RPCInfo& info) {
  if (!master_->FromMaster(info, rpc::kPunRoundEnd)) return;
  if (roundEnded_) {
    app().log().Info("round: a second PunRoundEnd ignored");
    return;
  }
  roundEnded_ = true;
  endRequested_ = true;
  if (!match_) return;
  // Every peer ends the round with the master's lists, whatever reached it before or after.
  match_->SettleQualified(std::move(qualified));
  nonQualifiedNames = std::move(eliminated);
  round_->countsChanged.Invoke();
  match_->StartResultReport(app().scenes().activeSceneName(), gameMode);
  if (!rules_->MovesOnAfterReport()) {
    StartRoutine(EndOfRound());
    return;
  }
  // Nothing in such a round loads the next scene: once its report has gone out the master (the
  // one of that moment) moves it on.
  StartRoutine(RoundClose::AfterReport(
      match_->reportFirstDelaySeconds, [this] { return customMovedOn_; },
      [this] { return master_->Decides(); },
      [this] { Send(rpc::kPunCustomRoundOver, net::RpcMode::AllViaServer); }));
}

void GameManager::PunCustomRoundOver(const net::RPCInfo& info) {
  if (!master_->FromMaster(info, rpc::kPunCustomRoundOver)) return;
  if (!rules_->MovesOnAfterReport() || !roundEnded_ || customMovedOn_) return;
  customMovedOn_ = true;
  StartRoutine(EndOfRound());
}

engine::Routine GameManager::EndOfRound() {
  RoundClose close({app(), *round_, match_, screen_, *rules_, reconciler_});
  SetState(RoundState::Reconciling);
  co_await close.Settle(maxPlayer, nonQualifiedNames);
  SetState(RoundState::RoundOver);
  roundStart = false;
  start = false;
  timer_.Stop(app().time().tick());
  std::string map = mapData.mapName.empty() ? app().scenes().activeSceneName() : mapData.mapName;
  co_await close.MoveOn(map, gameMode, maxPlayer, CanLocalPlay());
}

}  // namespace game
