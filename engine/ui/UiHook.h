#pragma once

#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace engine {

// An event hook that a scene binds: invoking it shows the objects the content lists under the
// hook's name and tells whoever listens in code.
struct UiHook {
  void Invoke() {
    for (const auto& ref : show) {
      if (GameObject* object = ref.Get(); object && !object->activeSelf()) object->SetActive(true);
    }
    invoked.Invoke();
  }

  std::vector<ObjectRef> show;
  Event<> invoked;
};

}  // namespace engine
