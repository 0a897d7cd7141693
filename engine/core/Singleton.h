#pragma once

#include <typeindex>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

// The one live instance of T in the current App, or null.
template <class T>
T* Instance() {
  App* app = App::currentOrNull();
  if (!app) return nullptr;
  return static_cast<T*>(app->Singleton(std::type_index(typeid(T))));
}

// Called from a singleton component's Awake: takes the App's place for T, or, when another copy
// holds it, destroys this copy's object and returns false.
template <class T>
bool ClaimInstance(T& self) {
  if (self.app().ClaimSingleton(std::type_index(typeid(T)), self)) return true;
  self.app().log().Info("a second " + std::string(typeid(T).name()) + " on \"" +
                        self.gameObject().name() + "\" removes itself");
  self.app().Destroy(self.gameObject());
  return false;
}

}  // namespace engine
