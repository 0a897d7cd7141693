#pragma once

namespace engine {

class App;
class ComponentRegistry;

// Names the audio components for scene and template files.
void RegisterAudioComponents(ComponentRegistry& registry);
// Adds the App's Audio (silent until a window brings a device). Do this when the App is set up:
// a service first asked for while the App's services run their frame hooks could not be added
// safely.
void InstallAudio(App& app);

}  // namespace engine
