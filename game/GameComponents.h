#pragma once

#include <memory>

namespace engine {
class ComponentRegistry;
}

namespace game {

// Every component that the game's scenes and templates may name: the engine's, the network's and
// the game's own. The game, its tools and its tests load content through this one list.
std::shared_ptr<engine::ComponentRegistry> MakeGameRegistry();

}  // namespace game
