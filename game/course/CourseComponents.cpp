/*
 * Registers the course component types under their class names; changing a string here breaks
 * scene and template files that use the old one.
 */
#include "game/course/CourseComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/course/CheckPoint.h"
#include "game/course/CheckPointTrigger.h"
#include "game/course/PipeTravel.h"

namespace game {

void RegisterCourseComponents(engine::ComponentRegistry& registry) {
  registry.Register<CheckPoint>("CheckPoint");
  registry.Register<CheckPointTrigger>("CheckPointTrigger");
  registry.Register<PipeTravel>("PipeTravel");
}

}  // namespace game
