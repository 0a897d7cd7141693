#pragma once

namespace engine {

class ComponentRegistry;

// Names the on-screen input controls (virtual joystick, touch look pad) for scene files.
void RegisterInputComponents(ComponentRegistry& registry);

}  // namespace engine
