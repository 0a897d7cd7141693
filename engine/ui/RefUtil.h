#pragma once

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace engine {

// The component of type T on the object a reference names, or null.
template <class T>
T* ComponentOn(const ObjectRef& ref) {
  GameObject* object = ref.Get();
  return object ? object->GetComponent<T>() : nullptr;
}

}  // namespace engine
