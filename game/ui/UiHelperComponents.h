#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Names the screen and UI helpers for scene and template files.
void RegisterUiHelperComponents(engine::ComponentRegistry& registry);

}  // namespace game
