#pragma once

namespace engine {

class App;
class ComponentRegistry;

// Names the animation components for scene and template files.
void RegisterAnimComponents(ComponentRegistry& registry);
// Adds the App's AnimationLibrary. Do this when the App is set up: a service first asked for
// while the App's services run their frame hooks could not be added safely.
void InstallAnimation(App& app);

}  // namespace engine
