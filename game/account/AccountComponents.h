#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// The account screens' components, by the names scene files use.
void RegisterAccountComponents(engine::ComponentRegistry& registry);

}  // namespace game
