#include "game/course/CourseComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/course/CourseSpawner.h"

namespace game {

void RegisterCourseComponents(engine::ComponentRegistry& registry) {
  registry.Register<CourseSpawner>("CourseSpawner");
}

}  // namespace game
