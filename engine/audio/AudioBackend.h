#pragma once

#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"

namespace engine {

// What the engine asks of one playing sound. The gain already holds the source volume, the mixer
// groups and the listener volume; distance falls off as the backend does 3D sound (spatial) or
// not at all.
struct VoiceParams {
  float gain = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool spatial = false;
  float spatialBlend = 0.0f;
  Vec3 position{0.0f};
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  bool paused = false;
};

// Where sound goes: the OpenAL device in a windowed program, nowhere (SilentAudioBackend) in a
// headless one. The engine keeps time and decides when a sound ends, so both behave the same.
class AudioBackend {
 public:
  using VoiceId = uint32_t;
  virtual ~AudioBackend() = default;
  // offsetSeconds: where in the clip playback starts.
  virtual VoiceId Start(const AudioClipPtr& clip, const VoiceParams& params,
                        float offsetSeconds) = 0;
  virtual void Update(VoiceId voice, const VoiceParams& params) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void SetListener(Vec3 position, Quat rotation) = 0;
};

}  // namespace engine
