#include "game/match/GameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/anim/CameraPathPlayer.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Text.h"
#include "game/match/CanvasGameManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MatchRpc.h"
#include "game/match/RunTimeManager.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
#include "game/round/RoundRules.h"
#include "game/rounds/RoundKinds.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

engine::AudioSource* SourceOf(const engine::ObjectRef& ref) {
  engine::GameObject* object = ref.Get();
  return object ? object->GetComponent<engine::AudioSource>() : nullptr;
}

// A source set up without a clip stays silent rather than warning on every round.
void PlaySource(const engine::ObjectRef& ref) {
  auto* source = SourceOf(ref);
  if (source && !source->clip.empty()) source->Play();
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// --- plumbing ---

RunTimeManager* GameManager::Match() const {
  return RunTimeManager::Instance();
}

net::NetworkService* GameManager::Network() const {
  return app().Service<net::NetworkService>();
}

net::NetworkView* GameManager::View() const {
  return GetComponent<net::NetworkView>();
}

bool GameManager::Connected() const {
  auto* network = Network();
  return network && network->client().IsConnected();
}

bool GameManager::IsMaster() const {
  auto* network = Network();
  if (!network || !network->client().InRoom()) return true;
  // A master that has asked to hand the role over no longer decides: the relay may already have
  // moved the role on, and a call it sent now would reach the others from a former master.
  return network->client().IsMasterClient() && !handOverAsked_;
}

bool GameManager::FromMaster(const net::RPCInfo& info, const char* call) const {
  auto* network = Network();
  if (!network || !network->client().InRoom()) return true;
  // The relay's stamp, not the current master: a later joiner replays buffered calls that the
  // master of that moment sent, possibly before a hand-over.
  if (info.senderWasMaster) return true;
  app().log().Warning(std::string("round: ") + call + " from actor " + std::to_string(info.sender) +
                      " ignored: only the master client sends it");
  return false;
}

int GameManager::Names() const {
  auto* match = Match();
  return match ? static_cast<int>(match->currentNames.size()) : 0;
}

void GameManager::SetState(RoundState state) {
  if (state_ == state) return;
  state_ = state;
  round_->Advance(state);
}

void GameManager::Send(const char* operation, net::RpcMode mode) {
  if (auto* view = View()) view->RPC(operation, mode);
}

// --- lifecycle ---

void GameManager::Awake() {
  rules_ = &RulesFor(gameMode);
  round_ = &Round::Of(app());
  round_->Begin(this, *rules_);
  if (auto* view = View()) {
    view->RegisterRpc(rpc::kSetMaxQualifiedCount, *this, &GameManager::SetMaxQualifiedCount);
    view->RegisterRpc(rpc::kStartRound, *this, &GameManager::StartRound);
    view->RegisterRpc(rpc::kReadyToStart, *this, &GameManager::ReadyToStart);
    view->RegisterRpc(rpc::kCountingGameReady, *this, &GameManager::CountingGameReady);
    view->RegisterRpc(rpc::kPunRoundEnd, *this, &GameManager::PunRoundEnd);
    view->RegisterRpc(rpc::kPlayerJoin, *this, &GameManager::PlayerJoin);
    view->RegisterRpc(rpc::kPunCustomRoundOver, *this, &GameManager::PunCustomRoundOver);
  }
  if (!Connected()) {
    if (auto* intro = cameraIntro.Get()) intro->SetActive(false);
  }
  if (auto* canvas = app().Find("Canvas")) {
    mainCanvas = canvas->ref();
    if (auto* hud = canvas->GetComponentInChildren<CanvasGameManager>(true)) {
      canvasManager = hud->RefTo<CanvasGameManager>();
    }
  }
  if (auto* network = Network()) {
    leftListener_ = network->playerLeft.AddListener(
        [this](const net::PlayerInfo& player, bool) { OnPlayerLeft(player); });
    disconnectListener_ = network->disconnected.AddListener(
        [this](net::DisconnectCause, const std::string&) { OnDisconnected(); });
    masterListener_ =
        network->masterSwitched.AddListener([this](int32_t) { handOverAsked_ = false; });
  }
}

void GameManager::OnDestroy() {
  if (round_) round_->End(this);
  if (auto* network = Network()) {
    network->playerLeft.RemoveListener(leftListener_);
    network->disconnected.RemoveListener(disconnectListener_);
    network->masterSwitched.RemoveListener(masterListener_);
  }
}

void GameManager::Start() {
  auto* match = Match();
  if (!match) return;
  if (match->targetMap) mapData = *match->targetMap;
  round_->UseSettings(mapData.Settings);
  round_->UseEntrants(match->currentNames);
  if (!mapData.Settings.useTimeFinish) {
    if (auto* hud = canvasManager.Get()) {
      if (auto* timer = hud->timerText.Get()) {
        if (auto* parent = timer->parent()) {
          parent->SetActive(false);
        } else {
          timer->SetActive(false);
        }
      }
    }
  }
  if (auto* physics = app().Service<engine::Physics>()) {
    physics->SetGravity(engine::Vec3(0.0f, mapData.Settings.gravity, 0.0f));
  }
  if (!Connected() || !match->qualifiedNames.empty()) return;
  started_ = true;

  ResetTimer();
  if (auto* canvas = mainCanvas.Get()) canvas->SetActive(false);
  if (auto* hud = canvasManager.Get()) hud->SetText(hud->objective_Text, mapData.objective);
  if (auto* intro = cameraIntro.Get()) intro->SetActive(false);

  // Every peer can work the quota out from the match list it shares with the master. A peer
  // whose map scene is still loading may never see the master's call (held calls for objects
  // that do not exist yet expire), and a quota of 0 would end and empty its round.
  if (!maxFromMaster_) maxPlayer = GetMaxPlayer();
  if (IsMaster()) {
    maxPlayer = GetMaxPlayer();
    if (auto* view = View()) {
      view->RPC(rpc::kSetMaxQualifiedCount, net::RpcMode::AllBufferedViaServer, int32_t{maxPlayer});
    }
  }
  CheckPlayerReady();
  if (auto* camera = mainCamera.Get()) camera->SetActive(false);
}

// --- quota and small operations ---

int GameManager::GetMaxPlayer() const {
  auto* match = Match();
  int w = match ? match->maxPlayerWin : 3;
  return rules_->Quota(Names(), w);
}

bool GameManager::CanLocalPlay() const {
  auto* match = Match();
  return match && Contains(match->currentNames, match->LocalNickname());
}

int GameManager::FindMaxFinishTime(const std::vector<int64_t>& finishTimes) const {
  if (finishTimes.empty()) {
    app().log().Error("No finish times recorded.");
    return -1;
  }
  auto it = std::max_element(finishTimes.begin(), finishTimes.end());
  return static_cast<int>(it - finishTimes.begin());
}

std::string GameManager::FormatTime(float seconds) {
  double t = std::max(0.0, static_cast<double>(seconds));
  int minutes = static_cast<int>(std::floor(t / 60.0));
  int secs = static_cast<int>(std::floor(std::fmod(t, 60.0)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minutes, secs);
  return buffer;
}

void GameManager::UpdateTimerText() {
  TimerFinished(currentTime());
}

void GameManager::TimerFinished(float time) {
  if (auto* hud = canvasManager.Get()) hud->SetText(hud->timerText, FormatTime(time));
}

void GameManager::ResetTimer() {
  isTimerRunning = false;
  timerTicks_ = static_cast<int64_t>(std::llround(totalTime / engine::Time::kFixedDeltaTime));
  timerStartTick_ = app().time().tick();
  UpdateTimerText();
}

void GameManager::StartTimer() {
  isTimerRunning = true;
  timerStartTick_ = app().time().tick();
}

float GameManager::currentTime() const {
  bool counting = isTimerRunning && mapData.Settings.useTimeFinish;
  int64_t elapsed = counting ? app().time().tick() - timerStartTick_ : 0;
  int64_t left = std::max<int64_t>(0, timerTicks_ - elapsed);
  return static_cast<float>(static_cast<double>(left) * engine::Time::kFixedDeltaTime);
}

void GameManager::SetTimeLeft(float seconds) {
  int64_t left = static_cast<int64_t>(std::ceil(seconds / engine::Time::kFixedDeltaTime));
  timerStartTick_ = app().time().tick() - (timerTicks_ - left);
}

void GameManager::CountDownTick(const std::string& num) {
  auto* hud = canvasManager.Get();
  if (!hud) return;
  engine::GameObject* tick = hud->countDownTick.Get();
  if (!tick) return;
  if (tick->activeSelf()) tick->SetActive(false);
  hud->SetText(hud->countDownTick, num);
  tick->SetActive(true);
}

void GameManager::ShowBanner(const engine::ObjectRef& banner) {
  StartRoutine(BannerRoutine(banner));
}

void GameManager::ShowBannerAllPlayers() {
  auto* hud = canvasManager.Get();
  auto* match = Match();
  if (!hud || !match) return;
  for (auto* banner : {hud->qualifiedUi.Get(), hud->eliminatedUi.Get()}) {
    if (banner && banner->activeSelf()) banner->SetActive(false);
  }
  if (Contains(match->qualifiedNames, match->LocalNickname())) {
    PlayOneShot(mapData.AudioSettings.RoundQualified);
    ShowBanner(hud->qualifiedUi);
  } else {
    PlayOneShot(mapData.AudioSettings.RoundEliminated);
    ShowBanner(hud->eliminatedUi);
  }
}

void GameManager::PlayOneShot(const std::string& clip) {
  auto* source = SourceOf(audioSource);
  if (source && !clip.empty()) source->PlayOneShot(clip);
}

void GameManager::StopFadeAudioMusic() {
  StartRoutine(FadeOutAudio());
}

engine::Routine GameManager::FadeOutAudio() {
  auto* source = SourceOf(musicSource);
  if (!source) co_return;
  float start = source->volume;
  double began = app().time().time();
  for (;;) {
    source = SourceOf(musicSource);
    if (!source) co_return;
    double t = app().time().time() - began;
    if (t >= 2.0) break;
    source->volume = start * (1.0f - std::min(1.0f, static_cast<float>(2.0 * t)));
    co_await engine::NextFrame{};
  }
  source->volume = 0.0f;
  source->Stop();
}

engine::Routine GameManager::BannerRoutine(engine::ObjectRef banner) {
  auto* hud = canvasManager.Get();
  engine::GameObject* object = banner.Get();
  if (!hud || !object) co_return;
  object->SetActive(true);
  hud->PlayBanner(banner, "Show");
  if (auto* clips = object->GetComponent<engine::ClipPlayer>()) {
    clips->Rewind("Show");
    clips->Play("Show");
  }
  co_await engine::Seconds{CanLocalPlay() ? 1.5 : 3.0};
  hud = canvasManager.Get();
  if (!hud || !banner.Get()) co_return;
  hud->PlayBanner(banner, "Hide");
  if (auto* clips = banner->GetComponent<engine::ClipPlayer>()) clips->Play("Hide");
  co_await engine::Seconds{1.5};
  if (auto* still = banner.Get()) still->SetActive(false);
}

// --- lists ---

void GameManager::RecordQualified(const std::string& name, int64_t timeStamp) {
  auto* match = Match();
  if (!match) return;
  match->qualifiedNames.push_back(name);
  reconciler_.Qualified(timeStamp);
  if (timeStamp >= 0) timeFinished.push_back(timeStamp);
}

void GameManager::RecordEliminated(const std::string& name, int64_t timeStamp) {
  nonQualifiedNames.push_back(name);
  reconciler_.Eliminated(timeStamp);
  if (timeStamp >= 0) timeFinished.push_back(timeStamp);
}

// --- arrival ---

void GameManager::CheckPlayerReady() {
  auto* match = Match();
  SetState(RoundState::Arriving);
  if (IsMaster() && match->includeBots) {
    int bots = Names() - match->GetRealPlayersInMatch();
    for (int i = 0; i < bots; ++i) match->IncrementJoin();
  }
  if (CanLocalPlay()) match->IncrementJoin();
  StartRoutine(JoinGrace());
}

engine::Routine GameManager::JoinGrace() {
  co_await engine::Seconds{kJoinGraceSeconds};
  RoundReady();
}

void GameManager::RoundReady() {
  auto* match = Match();
  if (match->joinMap >= Names()) {
    Send(rpc::kStartRound, net::RpcMode::AllBufferedViaServer);
    return;
  }
  if (checkRoundStartCorountine.Running()) return;
  checkRoundStartCorountine = StartRoutine(WaitForPlayers());
}

engine::Routine GameManager::WaitForPlayers() {
  co_await engine::Seconds{kStartWaitSeconds};
  if (auto* screen = LoadingMapScreen::Instance())
    screen->ShowWarning("Waiting for other players...");
  co_await engine::Seconds{kStartWarnSeconds};
  Send(rpc::kStartRound, net::RpcMode::AllBufferedViaServer);
}

void GameManager::StartRound(const net::RPCInfo&) {
  // `start` is cleared again at round over; a latecomer's StartRound must not replay the intro
  // of a round that has already been played.
  if (start || introFinished || roundEnded_) return;
  start = true;
  StopRoutine(checkRoundStartCorountine);
  SetState(RoundState::IntroFlight);
  introRoutine_ = StartRoutine(IntroFlight());
}

// --- intro and ready count ---

engine::Routine GameManager::IntroFlight() {
  if (auto* match = Match(); match && !match->qualifiedNames.empty()) {
    co_await engine::NextFrame{};
  }
  co_await engine::Seconds{kIntroDelaySeconds};
  PlaySource(audioSource);
  if (auto* intro = cameraIntro.Get()) {
    intro->SetActive(true);
    if (auto* path = intro->GetComponent<engine::CameraPathPlayer>()) path->Play(playOnAwakeTime);
  }
  if (auto* screen = LoadingMapScreen::Instance()) screen->HideScreen();
  co_await engine::Seconds{static_cast<double>(playOnAwakeTime)};

  SetState(RoundState::WaitingReady);
  auto* match = Match();
  if (CanLocalPlay()) Send(rpc::kReadyToStart, net::RpcMode::AllBufferedViaServer);
  if (IsMaster() && match->includeBots) {
    // One signal per bot, as the join count does: the human peers send their own, so the wait
    // for them still means something.
    int bots = Names() - match->GetRealPlayersInMatch();
    for (int i = 0; i < bots; ++i) {
      Send(rpc::kReadyToStart, net::RpcMode::AllBufferedViaServer);
    }
  }
  checkPlayerDisconnected = StartRoutine(ReadyFallback());
  // A master that leaves mid-wait hands the count to the next one, so every peer keeps
  // watching until the countdown has begun.
  bool sent = false;
  while (!countdownStarted_) {
    if (!sent && readyToStart >= Names() && IsMaster()) {
      Send(rpc::kCountingGameReady, net::RpcMode::AllBufferedViaServer);
      sent = true;
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine GameManager::ReadyFallback() {
  co_await engine::Seconds{kReadyFallbackSeconds};
  int missing = Names() - readyToStart;
  if (missing <= 0 || !IsMaster()) co_return;
  app().log().Info("round: completing the ready count with " + std::to_string(missing) +
                   " signal(s)");
  for (int i = 0; i < missing; ++i) {
    Send(rpc::kReadyToStart, net::RpcMode::AllBufferedViaServer);
  }
}

void GameManager::ReadyToStart(const net::RPCInfo&) {
  ++readyToStart;
}

void GameManager::CountingGameReady(const net::RPCInfo& info) {
  if (!FromMaster(info, "CountingGameReady")) return;
  if (countdownStarted_) return;
  countdownStarted_ = true;
  StartRoutine(Countdown());
}

// --- countdown ---

engine::Routine GameManager::Countdown() {
  SetState(RoundState::Countdown);
  StopRoutine(checkPlayerDisconnected);
  if (auto* source = SourceOf(audioSource)) source->Stop();
  if (auto* camera = mainCamera.Get()) camera->SetActive(true);
  if (auto* intro = cameraIntro.Get()) app().Destroy(*intro);
  if (auto* canvas = mainCanvas.Get()) canvas->SetActive(true);
  auto* match = Match();
  if (!match->CanRewardCrown()) app().log().Info("round: this match gives no crowns");
  introFinished = true;
  match->joinMap = 0;
  if (!match->currentPlayersObj.empty()) co_await engine::NextFrame{};
  RebuildPlayersObj();

  float clip = 1.0f;
  if (auto* hud = canvasManager.Get()) clip = hud->CountDownClipLength();
  PlayOneShot(countDownTickClip);
  CountDownTick("3");
  for (const char* next : {"2", "1", "GOOO!"}) {
    co_await engine::Seconds{clip * 1.425};
    CountDownTick(next);
  }
  co_await engine::Seconds{clip};
  if (auto* hud = canvasManager.Get()) {
    if (auto* tick = hud->countDownTick.Get()) tick->SetActive(false);
  }
  PlaySource(musicSource);
  roundStart = true;
  if (auto* hud = canvasManager.Get()) hud->Refresh();
  StartTimer();
  // Releases every participant, each from this tick.
  SetState(RoundState::Running);
}

void GameManager::RebuildPlayersObj() {
  auto* match = Match();
  match->currentPlayersObj.clear();
  for (const auto& name : match->currentNames) {
    if (Participant* participant = round_->Find(name)) {
      match->currentPlayersObj.push_back(participant->Character().ref());
    }
  }
}

void GameManager::FreezeCharacters() {
  round_->FreezeParticipants();
  // The whole course stands still behind the banners.
  for (auto* body : app().FindObjectsOfType<engine::Rigidbody>()) {
    body->SetIsKinematic(true);
    body->SetConstraints(engine::kFreezeAll);
  }
}

// --- every frame ---

void GameManager::Update() {
  if (!started_ || !Connected()) return;
  auto* match = Match();
  if (!match) return;
  auto* network = Network();
  if (network->client().InRoom()) {
    if (auto* screen = LoadingMapScreen::Instance()) {
      screen->SetPlayerInMatch(std::to_string(match->joinMap) + "/" + std::to_string(Names()));
    }
  }
  if (mapData.Settings.useTimeFinish && isTimerRunning) {
    if (currentTime() <= 0.0f) {
      isTimerRunning = false;
      timerTicks_ = 0;
      timeUp_ = true;
      endDue.Invoke();
      if (IsMaster()) RoundEnd();
      app().log().Info("Timer Finished!");
    }
    UpdateTimerText();
  }

  if (roundStart && !allQualified && maxPlayer > 0 &&
      (static_cast<int>(match->qualifiedNames.size()) >= maxPlayer ||
       static_cast<int>(nonQualifiedNames.size()) >= maxPlayer)) {
    allQualified = true;
    if (IsMaster()) {
      // The survivors' qualifications must go out before the end, or peers would reconcile the
      // round without them.
      if (rules_->SurvivorsQualify()) endDue.Invoke();
      RoundEnd();
    }
  }
  // A master that took over after the end was due (a hand-over, or the old master left) ends
  // the round in its place; RoundEnd sends at most once.
  if (roundStart && (allQualified || timeUp_) && IsMaster()) RoundEnd();
  LagCheck();
  UpdateCounter();
}

void GameManager::UpdateCounter() {
  auto* hud = canvasManager.Get();
  if (!hud) return;
  size_t count = rules_->Eliminates() ? nonQualifiedNames.size() : Match()->qualifiedNames.size();
  if (auto* label = hud->CounterLabel()) label->SetText(rules_->CounterLabel());
  hud->SetText(hud->qualifiedCount_Text, std::to_string(count) + "/" + std::to_string(maxPlayer));
}

void GameManager::LagCheck() {
  if (handOverAsked_ && app().time().time() - handOverAskedAt_ > kHandOverWaitSeconds) {
    // The relay never moved the role: this peer is still the master.
    handOverAsked_ = false;
  }
  // A round whose end is due is ended by this master rather than handed on.
  if (!roundStart || handOverAsked_ || allQualified || timeUp_) return;
  auto& client = Network()->client();
  if (!client.IsMasterClient() || client.RoundTripMs() <= kLagHandOverMs) return;
  if (client.PlayerList().size() < 2) return;
  app().log().Info("round: round trip " + std::to_string(client.RoundTripMs()) +
                   " ms; handing the master role over");
  handOverAsked_ = true;
  handOverAskedAt_ = app().time().time();
  Match()->SwitchMasterClient();
}

// --- the end ---

void GameManager::RoundEnd() {
  if (endRequested_) return;
  endRequested_ = true;
  Send(rpc::kPunRoundEnd, net::RpcMode::All);
}

void GameManager::SetMaxQualifiedCount(int32_t value, const net::RPCInfo& info) {
  if (!FromMaster(info, "SetMaxQualifiedCount")) return;
  maxPlayer = value;
  maxFromMaster_ = true;
}

void GameManager::PlayerJoin(const net::RPCInfo&) {
  if (auto* match = Match()) ++match->joinMap;
}

void GameManager::PunRoundEnd(const net::RPCInfo& info) {
  if (!FromMaster(info, "PunRoundEnd")) return;
  if (roundEnded_) {
    app().log().Info("round: a second PunRoundEnd ignored");
    return;
  }
  roundEnded_ = true;
  endRequested_ = true;
  auto* match = Match();
  if (!match) return;
  match->StartResultReport(app().scenes().activeSceneName(), gameMode);
  if (rules_->MovesOnAfterReport()) {
    StartRoutine(CustomMoveOn());
    return;
  }
  StartRoutine(EndOfRound());
}

engine::Routine GameManager::CustomMoveOn() {
  // Nothing in a Custom round loads the next scene, so once its report has gone out the master
  // takes it on as a FinishLine round would.
  co_await engine::Seconds{Match()->reportFirstDelaySeconds};
  co_await engine::NextFrame{};
  while (!customMovedOn_) {
    if (IsMaster()) {
      Send(rpc::kPunCustomRoundOver, net::RpcMode::AllViaServer);
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

void GameManager::PunCustomRoundOver(const net::RPCInfo& info) {
  if (!FromMaster(info, "PunCustomRoundOver")) return;
  if (!rules_->MovesOnAfterReport() || !roundEnded_ || customMovedOn_) return;
  customMovedOn_ = true;
  StartRoutine(EndOfRound());
}

bool GameManager::ReconcileOnce() {
  return reconciler_.ReconcileOnce(Match()->qualifiedNames, nonQualifiedNames, maxPlayer, *rules_);
}

std::string GameManager::ChooseNextScene() const {
  auto* match = Match();
  size_t qualified = match->qualifiedNames.size();
  if (qualified == 0) return "MapLoader";
  if (static_cast<int>(qualified) > match->maxPlayerWin) return "Qualification";
  return "Winner";
}

void GameManager::RecordResult(const std::string& nextScene) {
  auto* match = Match();
  RoundResult result;
  result.map = mapData.mapName.empty() ? app().scenes().activeSceneName() : mapData.mapName;
  result.kind = gameMode;
  result.quota = maxPlayer;
  result.qualified = match->qualifiedNames;
  for (const auto& name : match->currentNames) {
    if (!Contains(match->qualifiedNames, name)) result.eliminated.push_back(name);
  }
  result.nextScene = nextScene;
  match->RecordRound(std::move(result));
}

engine::Routine GameManager::EndOfRound() {
  SetState(RoundState::Reconciling);
  reconciler_.TrimToQuota(Match()->qualifiedNames, maxPlayer, *rules_);
  // Each pass removes one entry, so the lists' length bounds the passes.
  size_t passes = Match()->qualifiedNames.size() + nonQualifiedNames.size() + 1;
  while (passes-- > 0 && ReconcileOnce()) co_await engine::NextFrame{};

  SetState(RoundState::RoundOver);
  if (auto* hud = canvasManager.Get()) ShowBanner(hud->roundOverUi);
  roundStart = false;
  start = false;
  isTimerRunning = false;
  StopFadeAudioMusic();

  auto* match = Match();
  std::string next = ChooseNextScene();
  RecordResult(next);
  if (next == "MapLoader") {
    if (auto* screen = LoadingMapScreen::Instance()) screen->ShowScreen();
    co_await engine::Seconds{kNobodyQualifiedSeconds};
    app().scenes().LoadScene(next);
    co_return;
  }
  FreezeCharacters();
  PlayOneShot(mapData.AudioSettings.RoundOver);
  co_await engine::Seconds{kBannerSeconds};
  if (CanLocalPlay()) ShowBannerAllPlayers();
  co_await engine::Seconds{kBannerSeconds};
  if (next == "Winner") {
    std::vector<engine::Ref<engine::GameObject>> finalists;
    for (const auto& ref : match->currentPlayersObj) {
      engine::GameObject* character = ref.Get();
      Participant* participant = character ? round_->Of(*character) : nullptr;
      if (!participant || !Contains(match->qualifiedNames, participant->Nickname())) continue;
      character->SetTag("Player");
      character->transform().SetParent(nullptr);
      app().DontDestroyOnLoad(*character);
      finalists.push_back(ref);
    }
    match->currentPlayersObj = std::move(finalists);
  }
  co_await app().scenes().LoadSceneAsync(next);
}

// --- leavers and lost connections ---

void GameManager::OnPlayerLeft(const net::PlayerInfo& player) {
  app().log().Info("Player left the room: " + player.nickname);
  auto* match = Match();
  if (!match || roundStart || introFinished) return;
  if (match->joinMap >= Names() || !Contains(match->currentNames, player.nickname)) return;
  Send(rpc::kPlayerJoin, net::RpcMode::AllBuffered);
}

void GameManager::OnDisconnected() {
  auto* match = Match();
  if (!match) return;
  match->ExitMatch();
  match->disconnected = true;
  app().scenes().LoadScene("Loading");
}

}  // namespace game
