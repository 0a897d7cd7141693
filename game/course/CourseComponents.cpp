#include "game/course/CourseComponents.h"

#include "engine/core/ComponentRegistry.h"

namespace game {

void RegisterCourseComponents(engine::ComponentRegistry& registry) {
  (void)registry;
}

}  // namespace game
