#pragma once

namespace engine {

class ComponentRegistry;

// Names the audio components for scene and template files.
void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace engine
