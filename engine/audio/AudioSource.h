#pragma once

#include <string>
#include <vector>

#include "engine//audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

class Audio;

// Plays a clip from its object: volume, pitch, loop, a mixer group, 2D (spatialBlend 0) or 3D
// (spatialBlend 1, falling off with the distance to the listener). One-shots play over the main
// clip and end by themselves. Time runs with the App's simulated time.
class AudioSource : public Component {
 public:
  enum class Rolloff { Logarithmic, Linear };

  void DescribeFields(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  void PlayOneShot(const std::string& clipName, float volumeScale = 1.0f);
  void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f);
  bool isPlaying() const { return playing_ && !paused_; }
  // Seconds into the main clip.
  float time() const { return time_; }
  void SetTime(float seconds);
  void SetClip(AudioClipPtr clip);
  const AudioClipPtr& clipPtr() const { return clipPtr_; }

  // The loudness this source is heard at now (0..): volume, mixer group, listener volume and, as
  // far as it is 3D, the distance to the listener.
  float AudibleGain() const;

  std::string clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  float spatialBlend = 0.0f;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  Rolloff rolloff = Rolloff::Logarithmic;
  std::string outputGroup;  // empty: Master

 private:
  friend class Audio;
  struct Voice {
    AudioBackend::VoiceId id = 0;
    AudioClipPtr clip;
    float time = 0.0f;
    float volumeScale = 1.0f;
  };
  AudioClipPtr ResolveClip();
  VoiceParams Params(float volumeScale) const;
  float Attenuation(float distance) const;
  // Called by Audio at the end of each frame.
  void Advance(float dt);
  void Push();
  void Restart(AudioBackend& backend);
  void StopVoices();

  AudioClipPtr clipPtr_;
  std::string resolvedName_;
  AudioBackend::VoiceId main_ = 0;
  std::vector<Voice> oneShots_;
  float time_ = 0.0f;
  bool playing_ = false;
  bool paused_ = false;
  Audio* audio_ = nullptr;
};

PARTYRUN_JSON_ENUM(AudioSource::Rolloff, {{AudioSource::Rolloff::Logarithmic, "Logarithmic"},
                                          {AudioSource::Rolloff::Linear, "Linear"}})

}  // namespace engine
