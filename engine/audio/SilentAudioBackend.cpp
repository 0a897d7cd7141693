/*
 * Keeps a record per voice in place of sound: Start adds it, Update replaces its parameters, and
 * Stop removes it.
 */
#include "engine/audio/SilentAudioBackend.h"

namespace engine {

AudioBackend::VoiceId SilentAudioBackend::Start(const AudioClipPtr& clip, const VoiceParams& params,
                                                float offsetSeconds) {
  VoiceId id = next_++;
  voices_[id] = Voice{clip, params, offsetSeconds};
  ++started_;
  return id;
}

void SilentAudioBackend::Update(VoiceId voice, const VoiceParams& params) {
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.params = params;
}

// The pointer stays valid until that voice is stopped, since map entries do not move.
const SilentAudioBackend::Voice* SilentAudioBackend::Find(VoiceId id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second;
}

}  // namespace engine
