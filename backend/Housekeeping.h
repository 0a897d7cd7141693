#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "backend/http/ServiceLog.h"
#include "backend/store/Store.h"

namespace backend {

// Forgets what has expired and is never read again (sessions, password reset tokens), so that
// those tables hold the live ones only. One pass at start, then one every interval on a thread of
// its own; a pass that fails is logged and tried again at the next interval.
class Housekeeping {
 public:
  Housekeeping(Store& store, ServiceLog& log, std::function<int64_t()> clock,
               int64_t intervalSeconds);
  ~Housekeeping();
  Housekeeping(const Housekeeping&) = delete;
  Housekeeping& operator=(const Housekeeping&) = delete;

  // An interval below 1 keeps the thread from starting; RunOnce still works.
  void Start();
  void Stop();
  // One pass now: the number of rows forgotten.
  int64_t RunOnce();

 private:
  void Loop();

  Store& store_;
  ServiceLog& log_;
  std::function<int64_t()> clock_;
  int64_t intervalSeconds_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace backend
