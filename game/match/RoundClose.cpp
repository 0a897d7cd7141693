/*
 * Takes a finished round from its raw lists to the next scene, in routines that spread the work
 * over frames. Settle brings the qualified and eliminated names within the quota and writes them
 * to the match state; MoveOn then records the result from that state, so it has to come after. The
 * match is held by Ref and looked up again after waits, because it may be gone by then.
 */
#include "game/match/RoundClose.h"

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/RunTimeManager.h"
#include "game/round/Round.h"
#include "game/round/RoundReconciler.h"

namespace game {

// The routine holds `eliminated` by reference across its frame waits, so the caller's list must
// outlive it.
engine::Routine RoundClose::Settle(int quota, std::vector<std::string>& eliminated) {
  RunTimeManager* match = c_.match.Get();
  if (!match) co_return;
  std::vector<std::string> qualified = match->qualifiedNames();
  c_.reconciler.TrimToQuota(qualified, quota, c_.rules);
  match->SettleQualified(qualified);
  // Each pass removes one entry, so the lists' length bounds the passes.
  size_t passes = qualified.size() + eliminated.size() + 1;
  while (passes-- > 0 && c_.reconciler.ReconcileOnce(qualified, eliminated, quota, c_.rules)) {
    match->SettleQualified(qualified);
    c_.round.countsChanged.Invoke();
    co_await engine::NextFrame{};
    // Names may have been added or the match destroyed during the frame, so both are fetched anew
    // before the next pass.
    if (!(match = c_.match.Get())) co_return;
    qualified = match->qualifiedNames();
  }
}

engine::Routine RoundClose::AfterReport(double delay, std::function<bool()> done,
                                        std::function<bool()> decides,
                                        std::function<void()> moveOn) {
  co_await engine::Seconds{delay};
  co_await engine::NextFrame{};
  // `done` is asked before `decides` in each frame, so once it holds, the loop ends without
  // calling moveOn.
  while (!done()) {
    if (decides()) {
      moveOn();
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

void RoundClose::FreezeCharacters() {
  c_.round.FreezeParticipants();
  // The whole course stands still behind the banners.
  for (auto* body : c_.app.FindObjectsOfType<engine::Rigidbody>()) {
    body->SetIsKinematic(true);
    body->SetConstraints(engine::kFreezeAll);
  }
  for (auto* animator : c_.app.FindObjectsOfType<engine::Animator>()) animator->speed = 0.0f;
  for (auto* particles : c_.app.FindObjectsOfType<engine::ParticleSystem>()) particles->Pause();
  c_.round.charactersFrozen.Invoke();
}

engine::Routine RoundClose::MoveOn(std::string map, GameModeType kind, int quota, bool localPlays) {
  RunTimeManager* match = c_.match.Get();
  if (!match) co_return;
  std::string next = match->SettleRound(map, kind, quota);
  if (next == RunTimeManager::kNoQualifierScene) {
    if (auto* screen = c_.screen.Get()) screen->ShowScreen();
    co_await engine::Seconds{kNobodyQualifiedSeconds};
    c_.app.scenes().LoadScene(next);
    co_return;
  }
  FreezeCharacters();
  co_await engine::Seconds{kBannerSeconds};
  if (localPlays) c_.round.resultsDue.Invoke();
  // This wait runs whether or not results were shown, so the load starts 2.5 + 2.5 = 5 seconds
  // after the freeze on either path.
  co_await engine::Seconds{kBannerSeconds};
  if (next == RunTimeManager::kFinalScene) {
    // Finalists must be carried before the load starts, or their characters would go with the old
    // scene.
    if (auto* still = c_.match.Get()) still->CarryFinalists();
  }
  co_await c_.app.scenes().LoadSceneAsync(next);
}

}  // namespace game
