#pragma once

namespace engine {
class ComponentRegistry;
}

namespace net {

// Names the network components for scene and template files.
void RegisterNetComponents(engine::ComponentRegistry& registry);

}  // namespace net
