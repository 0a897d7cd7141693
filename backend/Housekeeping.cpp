/*
 * Purges expired sessions and password reset tokens from the store, on request or repeatedly on a
 * background thread. The mutex guards only the stop flag and is free during a pass, so Stop can
 * raise the flag at once but still waits for that pass to end.
 */
#include "backend/Housekeeping.h"

#include <chrono>
#include <exception>
#include <string>

namespace backend {

Housekeeping::Housekeeping(Store& store, ServiceLog& log, std::function<int64_t()> clock,
                           int64_t intervalSeconds)
    : store_(store), log_(log), clock_(std::move(clock)), intervalSeconds_(intervalSeconds) {}

Housekeeping::~Housekeeping() {
  Stop();
}

void Housekeeping::Start() {
  if (intervalSeconds_ < 1 || thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Loop(); });
}

void Housekeeping::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, since Loop has to take it again before it can see the flag.
  if (thread_.joinable()) thread_.join();
}

int64_t Housekeeping::RunOnce() {
  int64_t now = clock_();
  int64_t sessions = store_.Sessions().PurgeExpired(now);
  int64_t resets = store_.PasswordResets().PurgeExpired(now);
  if (sessions + resets > 0) {
    log_.Info("housekeeping: forgot " + std::to_string(sessions) + " expired sessions and " +
              std::to_string(resets) + " expired reset tokens");
  }
  return sessions + resets;
}

void Housekeeping::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    try {
      RunOnce();
    } catch (const std::exception& e) {
      log_.Warning(std::string("housekeeping failed, tried again later: ") + e.what());
    }
    lock.lock();
    // The flag is tested before sleeping, so a stop requested during the pass ends the loop
    // without waiting out the interval.
    wake_.wait_for(lock, std::chrono::seconds(intervalSeconds_), [this] { return stopping_; });
  }
}

}  // namespace backend
