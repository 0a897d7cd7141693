/*
 * Drives coroutines that wait on conditions, with one RoutineState shared by a whole chain of
 * nested awaits. A wait stores its condition and coroutine handle in that state, awaiting a child
 * switches the state to the child, and FinalAwaiter hands control back to the parent or marks the
 * state done. RoutineScheduler::Run polls the stored conditions and resumes the current coroutine,
 * and Finish frees the frames after the end or a stop.
 */
#include "engine/core/Routine.h"

#include <algorithm>

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& promise = h.promise();
  if (promise.continuation) {
    // The parent becomes current before it resumes, so its next wait and the next pass apply to it
    // and not to the ended child.
    promise.state->current = promise.continuation;
    return promise.continuation;
  }
  promise.state->done = true;
  return std::noop_coroutine();
}

void Routine::ConditionAwaiter::await_suspend(Handle h) {
  auto& state = *h.promise().state;
  state.current = h;
  state.waitUntil = std::move(condition);
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) {
  auto& childPromise = child.handle_.promise();
  childPromise.state = parent.promise().state;
  childPromise.continuation = parent;
  childPromise.state->current = child.handle_;
  childPromise.state->waitUntil = nullptr;
  return child.handle_;
}

// A child's exception surfaces at the parent's co_await, climbing level by level until it is
// caught or reaches the root, where Resume reports it.
void Routine::ChildAwaiter::await_resume() {
  if (child.handle_ && child.handle_.promise().error) {
    std::rethrow_exception(child.handle_.promise().error);
  }
}

Routine::ConditionAwaiter Routine::promise_type::await_transform(Seconds wait) {
  // Adding 0.5 rounds to the nearest microsecond: 0.25 s gives 250000.5, cut to 250000.
  int64_t end = detail::CurrentTimeMicros() + static_cast<int64_t>(wait.seconds * 1e6 + 0.5);
  return ConditionAwaiter{[end] { return detail::CurrentTimeMicros() >= end; }};
}

Routine::ConditionAwaiter Routine::promise_type::await_transform(NextFrame) {
  int64_t frame = detail::CurrentFrame();
  return ConditionAwaiter{[frame] { return detail::CurrentFrame() > frame; }};
}

Routine::ConditionAwaiter Routine::promise_type::await_transform(Until wait) {
  return ConditionAwaiter{std::move(wait.predicate)};
}

Routine::ConditionAwaiter Routine::promise_type::await_transform(WhileTrue wait) {
  return ConditionAwaiter{[p = std::move(wait.predicate)] { return !p(); }};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

RoutineScheduler::~RoutineScheduler() {
  // Frames go first, while the states they point into still exist.
  for (auto& state : states_) state->root.reset();
}

std::shared_ptr<RoutineState> RoutineScheduler::Start(
    Routine routine, Component* owner,
    const std::function<void(const std::shared_ptr<RoutineState>&)>& adopt) {
  if (routine.Done()) return nullptr;
  auto state = std::make_shared<RoutineState>();
  state->owner = owner;
  // This must precede the move below, which empties routine, and the first resume, since awaiters
  // reach the state through the promise.
  routine.handle().promise().state = state;
  state->current = routine.handle();
  state->root = std::make_shared<Routine>(std::move(routine));
  states_.push_back(state);
  if (adopt) adopt(state);
  Resume(state);
  return state;
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
  if (!state || state->stopped) return;
  state->stopped = true;
  // A routine that stops itself (its owner disabled from inside it) is still on the stack: its
  // frame is freed when Resume returns.
  if (!state->running) Finish(state);
}

void RoutineScheduler::Run() {
  // Resumed routines may start or stop others and so change states_; the copy keeps the loop
  // valid, and newcomers are first polled in the next pass.
  auto snapshot = states_;
  for (auto& state : snapshot) {
    if (state->done || state->stopped) continue;
    if (state->waitUntil && !state->waitUntil()) continue;
    if (state->stopped) continue;  // the condition itself may have stopped it
    Resume(state);
  }
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
  // Cleared before resuming, because the coroutine may store its next condition before resume()
  // returns.
  state->waitUntil = nullptr;
  state->running = true;
  state->current.resume();
  state->running = false;
  auto& rootPromise = state->root->handle().promise();
  if (state->done && rootPromise.error && onError) onError(state->owner, rootPromise.error);
  if (state->done || state->stopped) Finish(state);
}

void RoutineScheduler::Finish(const std::shared_ptr<RoutineState>& state) {
  state->stopped = state->stopped || !state->done;
  state->root.reset();
  state->current = {};
  state->waitUntil = nullptr;
  std::erase(states_, state);
}

}  // namespace engine
