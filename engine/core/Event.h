#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A list of callbacks, set up by code or by a scene file, invoked in the order they were added.
template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  int AddListener(Callback callback) {
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(callback));
    return id;
  }

  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }

  void RemoveAllListeners() { listeners_.clear(); }
  bool Empty() const { return listeners_.empty(); }
  size_t Count() const { return listeners_.size(); }

  void Invoke(Args... args) const {
    // A callback may add or remove listeners: call the ones present when the event fired.
    auto listeners = listeners_;
    for (auto& [id, callback] : listeners) callback(args...);
  }

 private:
  std::vector<std::pair<int, Callback>> listeners_;
  int nextId_ = 1;
};

}  // namespace engine
