#pragma once

namespace engine {

class ComponentRegistry;

// Names the animation components for scene and template files.
void RegisterAnimComponents(ComponentRegistry& registry);

}  // namespace engine
