#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Names the pieces a map scene places on its course (finish, checkpoints, fall zones, direction
// points, spawning) for scene and template files.
void RegisterCourseComponents(engine::ComponentRegistry& registry);

}  // namespace game
