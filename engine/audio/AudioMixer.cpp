/*
 * Keeps a tree of volume groups in a flat list, each group holding its parent's index. Master sits
 * at index 0 without a parent, and a group can only be added under one already in the list.
 * Parents therefore come before their children, and the upward walk in GroupGain has to end.
 * Exposed parameters map to group indices, so groups must keep their positions.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

AudioMixer::AudioMixer() {
  groups_.push_back({"Master", -1, 0.0f});
  AddGroup("Music");
  AddGroup("SFX");
  Expose("MasterVolume", "Master");
  Expose("MusicVolume", "Music");
  Expose("SFXVolume", "SFX");
}

AudioMixer AudioMixer::FromJson(const nlohmann::json& document) {
  AudioMixer mixer;
  // Leaves only Master from the defaults, so a document that lists no Music group has none.
  mixer.groups_.resize(1);
  mixer.exposed_.clear();
  try {
    for (const auto& g : document.value("groups", nlohmann::json::array())) {
      std::string name = g.at("name").get<std::string>();
      std::string parent = g.value("parent", std::string("Master"));
      float volume = g.value("volume", 0.0f);
      // Master already exists, so its entry only sets the volume and may stand anywhere in the
      // list.
      if (name == "Master") {
        mixer.groups_[0].decibels = std::clamp(volume, kMinDecibels, kMaxDecibels);
        continue;
      }
      if (!mixer.AddGroup(name, parent, volume)) {
        throw std::runtime_error("group \"" + name + "\" is repeated or its parent \"" + parent +
                                 "\" is not declared before it");
      }
    }
    // items() refers to the json it is called on, so the object needs a name to outlive the loop.
    const nlohmann::json exposed = document.value("exposed", nlohmann::json::object());
    for (const auto& [parameter, group] : exposed.items()) {
      if (!mixer.Expose(parameter, group.get<std::string>())) {
        throw std::runtime_error("exposed \"" + parameter + "\" names no group");
      }
    }
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad mixer: ") + e.what());
  }
  return mixer;
}

int AudioMixer::Find(const std::string& name) const {
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool AudioMixer::AddGroup(const std::string& name, const std::string& parent, float decibels) {
  int p = Find(parent);
  if (p < 0 || Find(name) >= 0 || name.empty()) return false;
  groups_.push_back({name, p, std::clamp(decibels, kMinDecibels, kMaxDecibels)});
  return true;
}

bool AudioMixer::Expose(const std::string& parameter, const std::string& group) {
  int g = Find(group);
  if (g < 0) return false;
  exposed_[parameter] = g;
  return true;
}

bool AudioMixer::SetFloat(const std::string& parameter, float decibels) {
  auto it = exposed_.find(parameter);
  // NaN is refused because clamp would let it through and it would spoil the gain of every group
  // below.
  if (it == exposed_.end() || std::isnan(decibels)) return false;
  groups_[static_cast<size_t>(it->second)].decibels =
      std::clamp(decibels, kMinDecibels, kMaxDecibels);
  return true;
}

std::optional<float> AudioMixer::GetFloat(const std::string& parameter) const {
  auto it = exposed_.find(parameter);
  if (it == exposed_.end()) return std::nullopt;
  return groups_[static_cast<size_t>(it->second)].decibels;
}

float AudioMixer::DecibelsToGain(float decibels) {
  // The bottom of the range is true silence, not the 0.0001 the formula would give. Otherwise 0 dB
  // gives 1, -20 dB gives 0.1 and 20 dB gives 10.
  if (decibels <= kMinDecibels) return 0.0f;
  return std::pow(10.0f, decibels / 20.0f);
}

float AudioMixer::GainToDecibels(float gain) {
  // 0.0001 is exactly -80 dB; this also keeps zero and negative gains away from the logarithm.
  if (gain <= 0.0001f) return kMinDecibels;
  return std::clamp(20.0f * std::log10(gain), kMinDecibels, kMaxDecibels);
}

float AudioMixer::GroupGain(const std::string& group) const {
  int g = group.empty() ? 0 : Find(group);
  if (g < 0) g = 0;
  float gain = 1.0f;
  // Gains multiply up the tree: a group at -20 dB under Master at -20 dB gives 0.1 * 0.1 = 0.01.
  // One silent level silences everything under it.
  for (; g >= 0; g = groups_[static_cast<size_t>(g)].parent) {
    gain *= DecibelsToGain(groups_[static_cast<size_t>(g)].decibels);
  }
  return gain;
}

}  // namespace engine
