#pragma once
// Template members of App that need the full GameObject.

#include "engine/core/GameObject.h"

namespace engine {

template <class T>
T* App::FindObjectOfType() const {
  T* found = nullptr;
  ForEachActiveObject([&](GameObject& object) {
    found = object.GetComponent<T>();
    return found == nullptr;
  });
  return found;
}

template <class T>
std::vector<T*> App::FindObjectsOfType() const {
  std::vector<T*> found;
  ForEachActiveObject([&](GameObject& object) {
    auto own = object.GetComponents<T>();
    found.insert(found.end(), own.begin(), own.end());
    return true;
  });
  return found;
}

}  // namespace engine
