#pragma once

#include <map>
#include <memory>

#include "engine/audio/AudioBackend.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

class Log;

// Sound through OpenAL Soft on the system's default output device. Each clip is uploaded once,
// each voice is one OpenAL source. Engine space is left-handed and OpenAL's right-handed, so z
// is mirrored on the way in.
class OpenAlAudioBackend final : public AudioBackend {
 public:
  // The OpenAL backend, or, when no output device opens, a silent one after one warning.
  static std::unique_ptr<AudioBackend> Create(Log& log);
  ~OpenAlAudioBackend() override;
  OpenAlAudioBackend(const OpenAlAudioBackend&) = delete;
  OpenAlAudioBackend& operator=(const OpenAlAudioBackend&) = delete;

  VoiceId Start(const AudioClipPtr& clip, const VoiceParams& params, float offsetSeconds) override;
  void Update(VoiceId voice, const VoiceParams& params) override;
  void Stop(VoiceId voice) override;
  void SetListener(Vec3 position, Quat rotation) override;

 private:
  struct Buffer {
    AudioClipPtr clip;  // kept so the address stays the clip's while the buffer lives
    unsigned int id = 0;
  };
  struct Voice {
    unsigned int source = 0;
    bool paused = false;
  };

  OpenAlAudioBackend(ALCdevice_struct* device, ALCcontext_struct* context);
  unsigned int BufferFor(const AudioClipPtr& clip);
  void Apply(unsigned int source, const VoiceParams& params);

  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  std::map<const AudioClip*, Buffer> buffers_;
  std::map<VoiceId, Voice> voices_;
  VoiceId nextVoice_ = 1;
};

}  // namespace engine
