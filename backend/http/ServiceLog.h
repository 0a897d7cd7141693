#pragma once

#include <mutex>
#include <string_view>

#include "engine/core/Log.h"

namespace backend {

// The service's log, written from every request thread: one line at a time.
class ServiceLog {
 public:
  explicit ServiceLog(engine::Log& log) : log_(log) {}

  void Info(std::string_view text) { Write(engine::LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(engine::LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(engine::LogLevel::Error, text); }
  void Write(engine::LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    log_.Write(level, text);
  }

 private:
  engine::Log& log_;
  std::mutex mutex_;
};

}  // namespace backend
