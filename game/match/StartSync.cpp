/*
 * Counts arrivals and then ready signals against the length of the match list, and sends the calls
 * that open the round and begin the countdown. Arrive leads through a grace delay to a start
 * request, while Ready leads to a per-frame watch and a timed fallback. The owner has to pass what
 * it receives back through Started, CountReady and CountdownStarted, because those advance ready_
 * and end the waits.
 */
#include "game/match/StartSync.h"

#include <algorithm>
#include <string>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MasterRole.h"
#include "game/match/MatchRpc.h"
#include "game/match/RunTimeManager.h"
#include "net/protocol/Messages.h"
#include "net/view/NetworkService.h"

namespace game {

StartSync::StartSync(Context context) : c_(std::move(context)) {
  if (auto* network = c_.owner.app().Service<net::NetworkService>()) {
    leftListener_ = network->playerLeft.AddListener(
        [this](const net::PlayerInfo& player, bool) { Left(player.nickname); });
  }
}

// The listener captures this, so it has to be removed before the object goes away.
StartSync::~StartSync() {
  if (auto* network = c_.owner.app().Service<net::NetworkService>()) {
    network->playerLeft.RemoveListener(leftListener_);
  }
}

void StartSync::Left(const std::string& nickname) {
  c_.owner.app().log().Info("Player left the room: " + nickname);
  RunTimeManager* match = c_.match();
  if (!match || c_.begun()) return;
  const auto& names = match->currentNames();
  if (match->joinMap() >= c_.names()) return;
  if (std::find(names.begin(), names.end(), nickname) == names.end()) return;
  c_.send(rpc::kPlayerJoin, net::RpcMode::AllBuffered);
}

void StartSync::SendReady(int count) {
  for (int i = 0; i < count; ++i) c_.send(rpc::kReadyToStart, net::RpcMode::AllBufferedViaServer);
}

void StartSync::Arrive() {
  RunTimeManager* match = c_.match();
  if (!match) return;
  // With 8 names and 3 real players the master adds 5 here and itself below, and the other two
  // peers add one each, which makes 8.
  if (c_.master.Decides() && match->includeBots) {
    int bots = c_.names() - match->GetRealPlayersInMatch();
    for (int i = 0; i < bots; ++i) match->IncrementJoin();
  }
  if (c_.localPlays()) match->IncrementJoin();
  c_.owner.StartRoutine(JoinGrace());
}

engine::Routine StartSync::JoinGrace() {
  co_await engine::Seconds{kJoinGraceSeconds};
  AskForStart();
}

void StartSync::AskForStart() {
  RunTimeManager* match = c_.match();
  if (match && match->joinMap() >= c_.names()) {
    c_.send(rpc::kStartRound, net::RpcMode::AllBufferedViaServer);
    return;
  }
  if (startWait_.Running()) return;
  startWait_ = c_.owner.StartRoutine(WaitForPlayers());
}

// The join count is not looked at again here. Unless Started stops the routine, the start goes out
// 5 seconds after the wait began: 4 before the warning and 1 after it.
engine::Routine StartSync::WaitForPlayers() {
  co_await engine::Seconds{kStartWaitSeconds};
  if (auto* screen = c_.screen()) screen->ShowWarning("Waiting for other players...");
  co_await engine::Seconds{kStartWarnSeconds};
  c_.send(rpc::kStartRound, net::RpcMode::AllBufferedViaServer);
}

void StartSync::Started() {
  c_.owner.StopRoutine(startWait_);
}

void StartSync::Ready() {
  RunTimeManager* match = c_.match();
  if (c_.localPlays()) SendReady(1);
  // One signal per bot, as the join count does: the human peers send their own, so the wait for
  // them still means something.
  if (match && c_.master.Decides() && match->includeBots) {
    SendReady(c_.names() - match->GetRealPlayersInMatch());
  }
  readyFallback_ = c_.owner.StartRoutine(ReadyFallback());
  c_.owner.StartRoutine(WatchReady());
}

engine::Routine StartSync::WatchReady() {
  // A master that leaves mid-wait hands the count to the next one.
  bool sent = false;
  // Keeps looping after its own send, until the countdown call has come back through
  // CountdownStarted. The local flag stops a repeat on every frame, yet a peer that becomes master
  // later still has it unset and can send.
  while (!countdownStarted_) {
    if (!sent && ready_ >= c_.names() && c_.master.Decides()) {
      c_.send(rpc::kCountingGameReady, net::RpcMode::AllBufferedViaServer);
      sent = true;
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine StartSync::ReadyFallback() {
  co_await engine::Seconds{kReadyFallbackSeconds};
  // With 8 names and 6 signals in, 2 are filled in. WatchReady compares with >=, so a late real
  // signal on top does no harm.
  int missing = c_.names() - ready_;
  if (missing <= 0 || !c_.master.Decides()) co_return;
  c_.owner.app().log().Info("round: completing the ready count with " + std::to_string(missing) +
                            " signal(s)");
  SendReady(missing);
}

void StartSync::CountdownStarted() {
  countdownStarted_ = true;
  c_.owner.StopRoutine(readyFallback_);
}

}  // namespace game
