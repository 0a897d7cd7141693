/*
 * Stands in for a sound device by storing the calls it receives. Voices live in a map from Start
 * to Stop, and the listener keeps the last position and rotation set.
 */
#pragma once

#include <map>

#include "engine/audio/AudioBackend.h"

namespace engine {

// Plays nothing and remembers everything: what a headless run would have heard, for tests.
class SilentAudioBackend final : public AudioBackend {
 public:
  struct Voice {
    AudioClipPtr clip;
    VoiceParams params;
    // Start position in seconds as passed to Start; Update leaves it alone.
    float offset = 0.0f;
  };

  VoiceId Start(const AudioClipPtr& clip, const VoiceParams& params, float offsetSeconds) override;
  void Update(VoiceId voice, const VoiceParams& params) override;
  void Stop(VoiceId voice) override { voices_.erase(voice); }
  void SetListener(Vec3 position, Quat rotation) override {
    listenerPosition_ = position;
    listenerRotation_ = rotation;
  }

  const std::map<VoiceId, Voice>& voices() const { return voices_; }
  const Voice* Find(VoiceId id) const;
  // Counts every Start and is not lowered by Stop, so voices that have already ended still show up
  // here.
  int started() const { return started_; }
  Vec3 listenerPosition() const { return listenerPosition_; }
  Quat listenerRotation() const { return listenerRotation_; }

 private:
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
  int started_ = 0;
  Vec3 listenerPosition_{0.0f};
  Quat listenerRotation_ = QuatIdentity();
};

}  // namespace engine
