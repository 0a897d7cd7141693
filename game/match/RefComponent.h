#pragma once

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace game {

// The component of type T on a designer-set object reference, or null.
template <class T>
T* ComponentOf(const engine::ObjectRef& ref) {
  engine::GameObject* object = ref.Get();
  return object ? object->GetComponent<T>() : nullptr;
}

}  // namespace game
