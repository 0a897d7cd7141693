/*
 * Connects audio to the engine: the registry learns both component types by name, and the App gets
 * its Audio service up front.
 */
#include "engine/audio/AudioComponents.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"

namespace engine {

void RegisterAudioComponents(ComponentRegistry& registry) {
  registry.Register<AudioSource>("AudioSource");
  registry.Register<AudioListener>("AudioListener");
}

void InstallAudio(App& app) {
  Audio::Of(app);
}

}  // namespace engine
