#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Component;
class Routine;

// The shared state of one running routine: the coroutine that runs now (the innermost of a chain
// of awaited routines) and what it waits for.
struct RoutineState {
  std::coroutine_handle<> current;
  std::function<bool()> waitUntil;  // empty: resume at the next routine pass
  std::shared_ptr<Routine> root;    // owns the outermost coroutine frame
  Component* owner = nullptr;
  bool done = false;
  bool stopped = false;
  bool running = false;
};

// Names a running routine so that its owner can stop it; empty once it has ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> state) : state_(std::move(state)) {}
  bool Running() const {
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
  }
  explicit operator bool() const { return Running(); }
  std::shared_ptr<RoutineState> Lock() const { return state_.lock(); }
  void Reset() { state_.reset(); }

 private:
  std::weak_ptr<RoutineState> state_;
};

// Waits: each suspends the routine until a condition holds, checked once per frame after Update.
struct Seconds {
  double seconds;
};
struct NextFrame {};
struct Until {
  std::function<bool()> predicate;
};
struct WhileTrue {
  std::function<bool()> predicate;
};

namespace detail {
// Simulated time and frame count of the App that runs the routine.
int64_t CurrentTimeMicros();
int64_t CurrentFrame();

template <class T>
concept HasIsDone = requires(const T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
};
template <class T>
concept HasResult = requires(const T& t) {
  t.Result();
};
}  // namespace detail

// A resumable routine (a C++20 coroutine): `co_await Seconds(4)`, `co_await NextFrame()`,
// `co_await Until(pred)`, `co_await other()` (runs another routine to its end), and `co_await x`
// for anything with IsDone() (a scene load, an HTTP reply; the value of Result() comes back).
// g++ 12 destroys the temporaries of a co_await expression a second time when a routine is
// stopped while it waits there. A predicate that owns memory (a lambda capturing a string or a
// container by value) must therefore be named before it is awaited:
//   engine::Until ready{[this, name] { return Has(name); }};
//   co_await std::move(ready);
// Predicates capturing only `this`, references or plain values are safe as temporaries.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct ConditionAwaiter {
    std::function<bool()> condition;
    bool await_ready() { return false; }
    void await_suspend(Handle h);
    void await_resume() {}
  };

  template <class T>
  struct DoneAwaiter {
    T target;
    bool await_ready() { return target.IsDone(); }
    void await_suspend(Handle h) {
      ConditionAwaiter inner{[this] { return target.IsDone(); }};
      inner.await_suspend(h);
    }
    decltype(auto) await_resume() {
      if constexpr (detail::HasResult<T>) {
        return target.Result();
      }
    }
  };

  struct ChildAwaiter {
    Routine& child;
    bool await_ready() { return !child.handle_ || child.handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume();
  };

  struct promise_type {
    std::shared_ptr<RoutineState> state;
    Handle continuation;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    ConditionAwaiter await_transform(Seconds wait);
    ConditionAwaiter await_transform(NextFrame);
    ConditionAwaiter await_transform(Until wait);
    ConditionAwaiter await_transform(WhileTrue wait);
    ChildAwaiter await_transform(Routine&& child) { return ChildAwaiter{child}; }
    ChildAwaiter await_transform(Routine& child) { return ChildAwaiter{child}; }
    template <detail::HasIsDone T>
    DoneAwaiter<std::decay_t<T>> await_transform(T&& target) {
      return DoneAwaiter<std::decay_t<T>>{std::forward<T>(target)};
    }
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  Handle handle() const { return handle_; }
  bool Done() const { return !handle_ || handle_.done(); }

 private:
  Handle handle_;
};

// Resumes the routines of one App. Owned by the App; components reach it through their App.
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;
  ~RoutineScheduler();

  // Runs the routine until its first wait, then keeps it until it ends or is stopped. The owner
  // learns of the state before the routine first runs, so a routine that stops its owner at once
  // is stopped with it.
  std::shared_ptr<RoutineState> Start(
      Routine routine, Component* owner,
      const std::function<void(const std::shared_ptr<RoutineState>&)>& adopt = nullptr);
  void Stop(const std::shared_ptr<RoutineState>& state);
  // One pass: resumes every routine whose wait is over.
  void Run();
  size_t Count() const { return states_.size(); }

  // Where a routine's uncaught exception is reported.
  std::function<void(Component*, const std::exception_ptr&)> onError;

 private:
  void Resume(const std::shared_ptr<RoutineState>& state);
  void Finish(const std::shared_ptr<RoutineState>& state);
  std::vector<std::shared_ptr<RoutineState>> states_;
};

}  // namespace engine
