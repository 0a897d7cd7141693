#pragma once

#include "engine/core/Component.h"

namespace engine {

// Where the App hears from (usually on the camera). The first active one counts.
class AudioListener : public Component {};

}  // namespace engine
