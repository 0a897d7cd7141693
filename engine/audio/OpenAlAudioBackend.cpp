/*
 * Turns voice ids into OpenAL sources and clips into buffers shared between voices. Create opens
 * the device and makes its context current, which the AL calls in the other methods rely on. Start
 * claims an id, attaches the clip's buffer and sets the parameters; Update and Stop then look the
 * source up by that id, and do nothing for an id that has none.
 */
#include "engine/audio/OpenAlAudioBackend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// Mirrors z to change handedness: (1, 2, 3) becomes (1, 2, -3). Positions and direction vectors
// both go through it, so source and listener stay in the same space.
Vec3 ToAl(Vec3 v) {
  return {v.x, v.y, -v.z};
}

}  // namespace

// The result is never null: each failure releases what was opened so far and falls back to the
// silent backend.
std::unique_ptr<AudioBackend> OpenAlAudioBackend::Create(Log& log) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    log.Warning("no sound device opened; the game plays silently");
    return std::make_unique<SilentAudioBackend>();
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    log.Warning("the sound device gave no OpenAL context; the game plays silently");
    return std::make_unique<SilentAudioBackend>();
  }
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  return std::unique_ptr<AudioBackend>(new OpenAlAudioBackend(device, context));
}

OpenAlAudioBackend::OpenAlAudioBackend(ALCdevice* device, ALCcontext* context)
    : device_(device), context_(context) {}

// AL calls act on the current context, so it is made current first. Sources go before buffers
// because OpenAL refuses to delete a buffer still attached to a source.
OpenAlAudioBackend::~OpenAlAudioBackend() {
  alcMakeContextCurrent(context_);
  for (auto& [id, voice] : voices_) {
    alSourceStop(voice.source);
    alDeleteSources(1, &voice.source);
  }
  for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

unsigned int OpenAlAudioBackend::BufferFor(const AudioClipPtr& clip) {
  if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.id;
  ALuint id = 0;
  alGenBuffers(1, &id);
  // Start lets only one or two channels through, so anything but mono is stereo here.
  ALenum format = clip->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const auto& samples = clip->samples();
  alBufferData(id, format, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
               clip->frequency());
  buffers_.emplace(clip.get(), Buffer{clip, id});
  return id;
}

void OpenAlAudioBackend::Apply(unsigned int source, const VoiceParams& params) {
  alSourcef(source, AL_GAIN, params.gain);
  // A pitch of zero or below plays at normal speed.
  alSourcef(source, AL_PITCH, params.pitch > 0.0f ? params.pitch : 1.0f);
  alSourcei(source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
  bool spatial = params.spatial && params.spatialBlend > 0.0f;
  // A flat sound sits on the listener, so it is heard the same wherever the listener goes.
  alSourcei(source, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
  Vec3 position = spatial ? ToAl(params.position) : Vec3(0.0f);
  alSource3f(source, AL_POSITION, position.x, position.y, position.z);
  alSourcef(source, AL_REFERENCE_DISTANCE, params.minDistance);
  alSourcef(source, AL_MAX_DISTANCE, params.maxDistance);
  // Under the linear model the factor scales the falloff: with a blend of 0.5, a source at
  // maxDistance keeps a gain factor of 1 - 0.5 = 0.5. Zero turns distance off.
  alSourcef(source, AL_ROLLOFF_FACTOR, spatial ? params.spatialBlend : 0.0f);
}

AudioBackend::VoiceId OpenAlAudioBackend::Start(const AudioClipPtr& clip, const VoiceParams& params,
                                                float offsetSeconds) {
  VoiceId id = nextVoice_++;
  if (!clip || clip->samples().empty() || clip->channels() < 1 || clip->channels() > 2) {
    return id;  // nothing to hear; Update and Stop find no source and do nothing
  }
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return id;  // out of sources: this sound is not heard
  alSourcei(source, AL_BUFFER, static_cast<ALint>(BufferFor(clip)));
  Apply(source, params);
  alSourcef(source, AL_SEC_OFFSET, offsetSeconds);
  if (params.paused) {
    alSourcePause(source);
  } else {
    alSourcePlay(source);
  }
  // The paused state is remembered so that Update can tell a change from a repeat.
  voices_[id] = Voice{source, params.paused};
  return id;
}

void OpenAlAudioBackend::Update(VoiceId voice, const VoiceParams& params) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  Apply(it->second.source, params);
  // Playing a source that already plays restarts it from the beginning, so play and pause are
  // issued only when the state changes.
  if (params.paused == it->second.paused) return;
  it->second.paused = params.paused;
  if (params.paused) {
    alSourcePause(it->second.source);
  } else {
    alSourcePlay(it->second.source);
  }
}

void OpenAlAudioBackend::Stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  alSourceStop(it->second.source);
  alDeleteSources(1, &it->second.source);
  voices_.erase(it);
}

// OpenAL takes the orientation as six floats, forward then up.
void OpenAlAudioBackend::SetListener(Vec3 position, Quat rotation) {
  Vec3 p = ToAl(position);
  Vec3 forward = ToAl(rotation * Vec3(0, 0, 1));
  Vec3 up = ToAl(rotation * Vec3(0, 1, 0));
  alListener3f(AL_POSITION, p.x, p.y, p.z);
  float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace engine
