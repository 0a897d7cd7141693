#pragma once

#include <cstddef>
#include <deque>

#include "net/protocol/Messages.h"

namespace net {

// Holds incoming room messages while the game has paused delivery (a scene is loading) and hands
// them back in arrival order once it resumes.
class MessageQueue {
 public:
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }
  // Ready to deliver: nothing paused and nothing held back that must go first.
  bool Passes() const { return !paused_ && held_.empty(); }
  void Hold(Message message) { held_.push_back(std::move(message)); }
  bool Next(Message& out) {
    if (paused_ || held_.empty()) return false;
    out = std::move(held_.front());
    held_.pop_front();
    return true;
  }
  size_t Size() const { return held_.size(); }
  void Clear() { held_.clear(); }

 private:
  bool paused_ = false;
  std::deque<Message> held_;
};

}  // namespace net
