#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// Groups that sources play into, each with a volume in decibels, nested under "Master"; some
// volumes are exposed under names that settings screens set ("MusicVolume"). -80 dB is silence.
// Read from {"groups": [{"name": "Music", "parent": "Master", "volume": 0}, ...],
//            "exposed": {"MusicVolume": "Music"}}; "Master" always exists.
class AudioMixer {
 public:
  static constexpr float kMinDecibels = -80.0f;
  static constexpr float kMaxDecibels = 20.0f;

  // Master, Music and SFX, with MasterVolume, MusicVolume and SFXVolume exposed.
  AudioMixer();
  // Throws std::runtime_error naming the problem.
  static AudioMixer FromJson(const nlohmann::json& document);

  bool AddGroup(const std::string& name, const std::string& parent = "Master", float decibels = 0);
  bool Expose(const std::string& parameter, const std::string& group);

  // Sets an exposed volume (clamped to -80..20 dB). False for a name that is not exposed.
  bool SetFloat(const std::string& parameter, float decibels);
  std::optional<float> GetFloat(const std::string& parameter) const;
  bool HasGroup(const std::string& name) const { return Find(name) >= 0; }

  // The linear gain of a group with every group above it; an unknown group plays as Master.
  float GroupGain(const std::string& group) const;
  static float DecibelsToGain(float decibels);
  static float GainToDecibels(float gain);

 private:
  struct Group {
    std::string name;
    int parent = -1;
    float decibels = 0.0f;
  };
  int Find(const std::string& name) const;
  std::vector<Group> groups_;
  std::map<std::string, int> exposed_;
};

}  // namespace engine
