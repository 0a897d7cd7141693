#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/AppService.h"
#include "engine/core/Ref.h"

namespace engine {

class App;
class AudioSource;

// One App's sound: its mixer, its clips (by name from the content folder's audio/, as .wav or
// .ogg, read once), the sources that play and the backend they play on. At the end of every frame
// the sources move on by the frame's simulated time and the backend hears of every change. The
// mixer is read from audio/mixer.json when there is one.
class Audio final : public AppService {
 public:
  explicit Audio(App& app, std::unique_ptr<AudioBackend> backend = nullptr);
  ~Audio() override;
  // The App's Audio, added (silent) on first use.
  static Audio& Of(App& app);

  AudioBackend& backend() { return *backend_; }
  // Swaps the backend (the window brings a real one); sounds that play start again on it.
  void SetBackend(std::unique_ptr<AudioBackend> backend);
  AudioMixer& mixer() { return mixer_; }

  // A clip by name ("music/round", "jump"); null, with the reason logged once, when it cannot be
  // found or decoded. Names cannot leave the audio folder.
  AudioClipPtr Clip(const std::string& name);
  void AddClip(AudioClip clip);

  void OnFrameEnd() override;

  // The listener's volume and pause, over every source.
  float volume = 1.0f;
  bool paused = false;

 private:
  friend class AudioSource;
  void Register(AudioSource& source);
  void Unregister(AudioSource& source);

  App& app_;
  std::unique_ptr<AudioBackend> backend_;
  AudioMixer mixer_;
  std::map<std::string, AudioClipPtr> clips_;
  std::set<std::string> failed_;
  std::vector<Ref<AudioSource>> sources_;
};

}  // namespace engine
