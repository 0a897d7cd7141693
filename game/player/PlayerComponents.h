#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Names the character's components for scene and template files.
void RegisterPlayerComponents(engine::ComponentRegistry& registry);

}  // namespace game
