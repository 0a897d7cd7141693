#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// The components of the customisation screen, by the names scene files use.
void RegisterCustomiseComponents(engine::ComponentRegistry& registry);

}  // namespace game
