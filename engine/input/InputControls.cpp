/*
 * Ties each on-screen control class to a string, so changing a string breaks scene files that use
 * it.
 */
#include "engine/input/InputControls.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/input/TouchLookPad.h"
#include "engine/input/VirtualJoystick.h"

namespace engine {

void RegisterInputComponents(ComponentRegistry& registry) {
  registry.Register<VirtualJoystick>("VirtualJoystick");
  registry.Register<TouchLookPad>("TouchLookPad");
}

}  // namespace engine
