#pragma once

#include "engine/core/Component.h"

namespace engine {

// Clips the element's children to its rectangle: what lies outside is neither drawn nor hit.
class RectMask2D : public Component {};

}  // namespace engine
