#pragma once

#include "engine/core/Component.h"

namespace game {

// Marks a character that a pipe is carrying: fall zones leave it alone until it comes out. The
// pipe transport adds it to the character for the journey and removes it at the exit.
class PipeTravel : public engine::Component {};

}  // namespace game
