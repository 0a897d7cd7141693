#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Names the moving, turning and carrying pieces and the ground surfaces for scene files.
void RegisterObstacleComponents(engine::ComponentRegistry& registry);

}  // namespace game
