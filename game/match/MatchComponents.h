#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Names the match-flow components for scene and template files.
void RegisterMatchComponents(engine::ComponentRegistry& registry);

}  // namespace game
