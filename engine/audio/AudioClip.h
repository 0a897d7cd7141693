#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// A clip that cannot be decoded; the message says why.
class AudioDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decoded sound: 16-bit samples, channels interleaved.
class AudioClip {
 public:
  AudioClip(std::string name, int channels, int sampleRate, std::vector<int16_t> samples);

  // WAV (PCM 8, 16, 24 or 32 bit, or 32-bit float) or Ogg Vorbis, told apart by their headers.
  static AudioClip Decode(std::span<const uint8_t> bytes, std::string name);
  static AudioClip DecodeWav(std::span<const uint8_t> bytes, std::string name);
  static AudioClip DecodeOggVorbis(std::span<const uint8_t> bytes, std::string name);
  static AudioClip LoadFile(const std::filesystem::path& file);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return sampleRate_; }
  size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
  // Seconds the clip lasts at pitch 1.
  float length() const { return static_cast<float>(frames()) / static_cast<float>(sampleRate_); }
  const std::vector<int16_t>& samples() const { return samples_; }

 private:
  std::string name_;
  int channels_;
  int sampleRate_;
  std::vector<int16_t> samples_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace engine
