#pragma once

namespace engine {

class ComponentRegistry;

// Adds the physics components under the type names scene and template files use.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace engine
