#pragma once

namespace engine {

class App;
class ComponentRegistry;

// Names the UI components for scene and template files.
void RegisterUiComponents(ComponentRegistry& registry);
// Adds the services the UI works with (Input, Screen, EventSystem), in frame order. Do this when
// the App is set up: services added while a frame runs could not take part in it.
void InstallUi(App& app);

}  // namespace engine
