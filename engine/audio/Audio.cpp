/*
 * Ties an App's sounds to a backend: clips are loaded once and cached by name, and enabled sources
 * register themselves to be driven. OnFrameEnd passes on the listener's placement, then lets each
 * live source advance its own clock and push its state. Sources are held as Refs, so one that has
 * been destroyed reads as null and is dropped.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <fstream>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {

// Clip names are relative paths inside the audio folder: no root, no "..".
bool SafeName(const std::string& name) {
  if (name.empty()) return false;
  std::filesystem::path p(name);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  // Whole path parts are compared, so "a..b" passes while "a/../b" is refused, even though it
  // would stay in the folder.
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

Audio::Audio(App& app, std::unique_ptr<AudioBackend> backend)
    : app_(app), backend_(backend ? std::move(backend) : std::make_unique<SilentAudioBackend>()) {
  auto file = app_.options().dataDir / "audio" / "mixer.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  try {
    std::ifstream in(file);
    // The assignment happens only once parsing has succeeded, so a bad file leaves the default
    // groups in place.
    mixer_ = AudioMixer::FromJson(nlohmann::json::parse(in));
  } catch (const std::exception& e) {
    app_.log().Error("mixer " + file.string() + " not used: " + e.what());
  }
}

Audio::~Audio() = default;

Audio& Audio::Of(App& app) {
  if (auto* audio = app.Service<Audio>()) return *audio;
  return app.AddService(std::make_unique<Audio>(app));
}

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
  if (!backend) backend = std::make_unique<SilentAudioBackend>();
  backend_ = std::move(backend);
  // The new backend knows none of the old voice ids, so each source has to start its sounds again
  // and store new ones.
  for (auto& ref : sources_) {
    if (AudioSource* s = ref.Get()) s->Restart(*backend_);
  }
}

AudioClipPtr Audio::Clip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  // A failed name is remembered, so asking every frame neither touches the disk nor logs again.
  // AddClip lifts the mark.
  if (failed_.count(name)) return nullptr;
  auto fail = [&](const std::string& why) {
    failed_.insert(name);
    app_.log().Error("audio clip \"" + name + "\": " + why);
    return nullptr;
  };
  if (!SafeName(name)) return fail("not a name inside the audio folder");
  auto folder = app_.options().dataDir / "audio";
  std::error_code ec;
  // The bare name comes first, so "jump.wav" works as well as "jump". The first file found
  // decides: if it does not decode, later extensions are not tried.
  for (const char* extension : {"", ".wav", ".ogg"}) {
    auto file = folder / (name + extension);
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    try {
      auto clip = std::make_shared<const AudioClip>(AudioClip::LoadFile(file));
      clips_[name] = clip;
      return clip;
    } catch (const AudioDecodeError& e) {
      return fail(e.what());
    }
  }
  return fail("not found");
}

void Audio::AddClip(AudioClip clip) {
  // The name is copied out before the clip is moved from. Sources already holding a replaced clip
  // keep the old one alive.
  std::string name = clip.name();
  failed_.erase(name);
  clips_[name] = std::make_shared<const AudioClip>(std::move(clip));
}

void Audio::Register(AudioSource& source) {
  sources_.push_back(source.RefTo<AudioSource>());
}

void Audio::Unregister(AudioSource& source) {
  std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.Get() == &source; });
}

void Audio::OnFrameEnd() {
  if (auto* listener = app_.FindObjectOfType<AudioListener>()) {
    backend_->SetListener(listener->transform().position(), listener->transform().rotation());
  }
  float dt = paused ? 0.0f : app_.time().deltaTime();
  // Looping over a copy keeps the iteration valid if a source registers or unregisters meanwhile.
  auto sources = sources_;
  for (auto& ref : sources) {
    if (AudioSource* s = ref.Get()) {
      // Advance goes first, so a sound that ends in this frame is stopped and not updated
      // afterwards. While paused, dt is 0 but Push still reports the state.
      s->Advance(dt);
      s->Push();
    }
  }
  std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
}

}  // namespace engine
