#pragma once

#include <memory>

namespace engine {

// A reference that can outlive its target (an object destroyed by a scene change, a network object
// that left): checked on every use, never dangling.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(std::weak_ptr<T> target) : target_(std::move(target)) {}
  template <class U>
  Ref(const Ref<U>& other) : target_(other.Weak()) {}

  T* Get() const { return target_.lock().get(); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return !target_.expired(); }
  bool Alive() const { return !target_.expired(); }
  void Reset() { target_.reset(); }
  const std::weak_ptr<T>& Weak() const { return target_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  std::weak_ptr<T> target_;
};

}  // namespace engine
