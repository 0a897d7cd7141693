/*
 * Plays one main sound and any number of overlapping one-shots for a game object. The source keeps
 * its own clock: Advance moves the times on and decides when a sound ends, and Push sends current
 * settings to the backend. Params gathers volume, mixer, listener and pause state for both, so a
 * change shows up at the next Push. A main_ of 0 means that no main voice is held.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

void AudioSource::DescribeFields(Fields& f) {
  f("clip", clip)("volume", volume)("pitch", pitch)("loop", loop)("playOnAwake", playOnAwake)(
      "mute", mute)("spatialBlend", spatialBlend)("minDistance", minDistance)(
      "maxDistance", maxDistance)("rolloff", rolloff)("outputGroup", outputGroup);
}

void AudioSource::OnEnable() {
  // audio_ has to be set and the source registered first: Audio drives the clock of registered
  // sources only.
  audio_ = &Audio::Of(app());
  audio_->Register(*this);
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  StopVoices();
  playing_ = false;
  if (audio_) audio_->Unregister(*this);
}

AudioClipPtr AudioSource::ResolveClip() {
  // Looks the name up again only when it has changed or gave no clip before. An empty name keeps
  // the clip at hand, so one set directly without a name still plays.
  if (!clip.empty() && (clip != resolvedName_ || !clipPtr_)) {
    resolvedName_ = clip;
    clipPtr_ = Audio::Of(app()).Clip(clip);
  }
  return clipPtr_;
}

void AudioSource::SetClip(AudioClipPtr c) {
  Stop();
  clipPtr_ = std::move(c);
  clip = clipPtr_ ? clipPtr_->name() : std::string();
  // Marks the name as resolved, so ResolveClip keeps this very clip and does not search for it by
  // name.
  resolvedName_ = clip;
}

VoiceParams AudioSource::Params(float volumeScale) const {
  VoiceParams p;
  Audio* audio = audio_ ? audio_ : &Audio::Of(app());
  // A negative volume counts as 0. With volume 0.5 and a scale of 0.5 the gain is 0.25 before the
  // mixer and listener volume.
  float gain = mute ? 0.0f : std::max(0.0f, volume) * volumeScale;
  p.gain = gain * audio->mixer().GroupGain(outputGroup) * std::max(0.0f, audio->volume);
  p.pitch = std::max(0.0f, pitch);
  p.loop = loop;
  p.spatialBlend = std::clamp(spatialBlend, 0.0f, 1.0f);
  p.spatial = p.spatialBlend > 0.0f;
  p.position = transform().position();
  p.minDistance = minDistance;
  p.maxDistance = maxDistance;
  p.paused = paused_ || audio->paused;
  return p;
}

float AudioSource::Attenuation(float distance) const {
  // The lower bound stays above zero and the upper never falls below it, so the divisions here and
  // the clamp are valid for odd settings too.
  float lo = std::max(0.0001f, minDistance);
  float hi = std::max(lo, maxDistance);
  float d = std::clamp(distance, lo, hi);
  // Linear falls to 0 at the far distance: between 1 and 5, distance 3 gives 0.5. Otherwise it is
  // lo / d, so distance 4 gives 0.25, and past hi the value stays at lo / hi.
  if (rolloff == Rolloff::Linear) return hi > lo ? 1.0f - (d - lo) / (hi - lo) : 1.0f;
  return lo / d;
}

float AudioSource::AudibleGain() const {
  if (!isPlaying()) return 0.0f;
  VoiceParams p = Params(1.0f);
  if (!p.spatial) return p.gain;
  auto* listener = app().FindObjectOfType<AudioListener>();
  float distance = listener ? glm::length(listener->transform().position() - p.position) : 0.0f;
  float spatial = Attenuation(distance);
  // Mixes the flat and the distance-dependent share: blend 0.5 with attenuation 0.5 gives 0.5 +
  // 0.25 = 0.75 of the gain.
  return p.gain * (1.0f - p.spatialBlend + p.spatialBlend * spatial);
}

void AudioSource::Play() {
  AudioClipPtr c = ResolveClip();
  if (!c) {
    app().log().Warning("AudioSource on \"" + gameObject().Path() + "\" has no clip to play");
    return;
  }
  if (!audio_) audio_ = &Audio::Of(app());
  // Playing again restarts the main sound from the beginning; one-shots carry on.
  if (main_) audio_->backend().Stop(main_);
  time_ = 0.0f;
  paused_ = false;
  playing_ = true;
  main_ = audio_->backend().Start(c, Params(1.0f), 0.0f);
}

void AudioSource::StopVoices() {
  if (!audio_) return;
  if (main_) audio_->backend().Stop(main_);
  main_ = 0;
  for (auto& v : oneShots_) audio_->backend().Stop(v.id);
  oneShots_.clear();
}

void AudioSource::Stop() {
  StopVoices();
  playing_ = false;
  paused_ = false;
  time_ = 0.0f;
}

void AudioSource::Pause() {
  if (playing_) paused_ = true;
  Push();
}

void AudioSource::UnPause() {
  paused_ = false;
  Push();
}

void AudioSource::SetTime(float seconds) {
  AudioClipPtr c = clipPtr_;
  time_ = c ? std::clamp(seconds, 0.0f, c->length()) : 0.0f;
  if (playing_ && audio_ && c) {
    // The backend interface has no seek, so the voice is replaced by one that starts at the new
    // time.
    if (main_) audio_->backend().Stop(main_);
    main_ = audio_->backend().Start(c, Params(1.0f), time_);
  }
}

void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
  PlayOneShot(Audio::Of(app()).Clip(clipName), volumeScale);
}

void AudioSource::PlayOneShot(AudioClipPtr c, float volumeScale) {
  if (!c) {
    app().log().Warning("AudioSource on \"" + gameObject().Path() + "\": no clip for a one-shot");
    return;
  }
  if (!isActiveAndEnabled()) return;
  if (!audio_) audio_ = &Audio::Of(app());
  VoiceParams p = Params(volumeScale);
  // A one-shot never inherits the source's loop setting; it would otherwise repeat in the backend.
  // Push and Restart clear it for the same reason.
  p.loop = false;
  oneShots_.push_back({audio_->backend().Start(c, p, 0.0f), c, 0.0f, volumeScale});
}

void AudioSource::Advance(float dt) {
  // Time is counted in clip seconds: 0.5 s at pitch 2 moves on by 1 s, and pitch 0 stands still.
  float step = dt * std::max(0.0f, pitch);
  if (playing_ && !paused_ && clipPtr_) {
    time_ += step;
    float length = clipPtr_->length();
    if (time_ >= length) {
      if (loop && length > 0.0f) {
        // Keeps the overshoot: 2.5 s into a 2 s clip becomes 0.5 s. The voice is left alone, as
        // the backend loops it. The length test above keeps an empty clip from dividing by zero.
        time_ = std::fmod(time_, length);
      } else {
        if (main_ && audio_) audio_->backend().Stop(main_);
        main_ = 0;
        playing_ = false;
        time_ = 0.0f;
      }
    }
  }
  for (auto& v : oneShots_) v.time += step;
  // The test also stops the voice, since its id is lost once the entry is erased.
  std::erase_if(oneShots_, [this](const Voice& v) {
    bool over = v.time >= v.clip->length();
    if (over && audio_) audio_->backend().Stop(v.id);
    return over;
  });
}

void AudioSource::Push() {
  if (!audio_) return;
  if (main_) audio_->backend().Update(main_, Params(1.0f));
  for (auto& v : oneShots_) {
    VoiceParams p = Params(v.volumeScale);
    p.loop = false;
    audio_->backend().Update(v.id, p);
  }
}

void AudioSource::Restart(AudioBackend& backend) {
  // Starts from the source's own clock, so the sound goes on where it was. Old ids are overwritten
  // without a Stop, as they belong to the backend that was replaced.
  if (playing_ && clipPtr_) main_ = backend.Start(clipPtr_, Params(1.0f), time_);
  for (auto& v : oneShots_) {
    VoiceParams p = Params(v.volumeScale);
    p.loop = false;
    v.id = backend.Start(v.clip, p, v.time);
  }
}

}  // namespace engine
