/*
 * Decodes WAV and Ogg Vorbis bytes into interleaved 16-bit samples. LoadFile reads a whole file
 * and Decode picks the decoder by the first four bytes. The WAV path walks the chunks, checks the
 * format and converts sample by sample, while the Ogg path hands the work to stb_vorbis. Both
 * finish in the AudioClip constructor, and unusable input is reported by throwing
 * AudioDecodeError.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace engine {

namespace {

// Puts little-endian bytes together whatever the byte order of the machine. There is no range
// check here or in U16: the caller must already know the bytes exist.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

bool Tag(std::span<const uint8_t> b, size_t at, const char* tag) {
  // The size test comes first, so a tag may be looked for at any offset, even past the end.
  return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

int16_t SampleAt(std::span<const uint8_t> data, size_t at, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, data.data() + at, sizeof f);
    // NaN and infinity become silence, since rounding them to an integer has no usable result.
    // After the clamp, 1.0 maps to 32767 and -1.0 to -32767.
    if (!std::isfinite(f)) f = 0.0f;
    return static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
  }
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned with 128 as silence: 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      return static_cast<int16_t>((static_cast<int>(data[at]) - 128) << 8);
    case 16:
      return static_cast<int16_t>(U16(data, at));
    case 24:
      // Keeps the upper two of three bytes; the lowest one is dropped without rounding.
      return static_cast<int16_t>(U16(data, at + 1));
    default:
      return static_cast<int16_t>(U16(data, at + 2));  // 32-bit: the top half
  }
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int sampleRate, std::vector<int16_t> samples)
    : name_(std::move(name)),
      channels_(channels),
      sampleRate_(sampleRate),
      samples_(std::move(samples)) {
  // Must come before the resize, which divides by the channel count, and it also keeps frames()
  // and length() from dividing by zero.
  if (channels_ < 1 || sampleRate_ < 1) throw AudioDecodeError("a clip needs channels and a rate");
  // Drops an incomplete last frame: 7 samples in stereo become 6.
  samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
}

AudioClip AudioClip::Decode(std::span<const uint8_t> bytes, std::string name) {
  if (Tag(bytes, 0, "RIFF")) return DecodeWav(bytes, std::move(name));
  if (Tag(bytes, 0, "OggS")) return DecodeOggVorbis(bytes, std::move(name));
  throw AudioDecodeError("\"" + name + "\" is neither WAV nor Ogg Vorbis");
}

AudioClip AudioClip::DecodeWav(std::span<const uint8_t> bytes, std::string name) {
  // Only builds the exception; each caller throws it.
  auto fail = [&](const std::string& why) {
    return AudioDecodeError("WAV \"" + name + "\": " + why);
  };
  if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE")) {
    throw fail("no RIFF/WAVE header");
  }
  int channels = 0, rate = 0, bits = 0;
  bool isFloat = false, haveFormat = false;
  std::span<const uint8_t> data;
  bool haveData = false;
  size_t at = 12;
  // Chunks may come in any order and unknown ones are skipped, so samples are converted only after
  // the loop, when the format is certain to be known. Fewer than 8 bytes left over cannot hold a
  // chunk header and are ignored.
  while (at + 8 <= bytes.size()) {
    uint32_t size = U32(bytes, at + 4);
    size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there (common in the
    // "data" chunk of streamed recordings); others must fit.
    size_t available = bytes.size() - body;
    size_t length = std::min<size_t>(size, available);
    if (Tag(bytes, at, "fmt ")) {
      if (length < 16) throw fail("format chunk too short");
      uint16_t format = U16(bytes, body);
      channels = U16(bytes, body + 2);
      rate = static_cast<int>(U32(bytes, body + 4));
      uint16_t blockAlign = U16(bytes, body + 12);
      bits = U16(bytes, body + 14);
      // The extensible form keeps the real encoding further in. A chunk too short to hold it
      // leaves the code as it is, and the check below refuses it.
      if (format == 0xFFFE && length >= 26) format = U16(bytes, body + 24);  // extensible
      if (format == 3) {
        isFloat = true;
        if (bits != 32) throw fail("float samples must be 32 bit");
      } else if (format != 1) {
        throw fail("unsupported encoding " + std::to_string(format));
      }
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        throw fail("unsupported sample size " + std::to_string(bits));
      }
      if (channels < 1 || channels > 8) throw fail("unsupported channel count");
      if (rate < 1 || rate > 384000) throw fail("unsupported sample rate");
      // For 16-bit stereo this must be 2 * 16 / 8 = 4. The conversion below assumes samples packed
      // without gaps.
      if (blockAlign != channels * bits / 8) throw fail("block size does not match the format");
      haveFormat = true;
    } else if (Tag(bytes, at, "data")) {
      data = bytes.subspan(body, length);
      haveData = true;
    }
    // A cut chunk reaches the end of the input, so nothing can follow it.
    if (size > available) break;
    // A chunk of 5 bytes is followed by one byte of padding, so the next header starts 6 bytes
    // after the body.
    at = body + size + (size & 1u);  // chunks are padded to even sizes
  }
  if (!haveFormat) throw fail("no format chunk");
  if (!haveData) throw fail("no data chunk");
  size_t bytesPerSample = static_cast<size_t>(bits / 8);
  size_t count = data.size() / bytesPerSample;
  // Keeps whole frames only, so the last one has a sample for each channel.
  count -= count % static_cast<size_t>(channels);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = SampleAt(data, i * bytesPerSample, bits, isFloat);
  return AudioClip(std::move(name), channels, rate, std::move(samples));
}

AudioClip AudioClip::DecodeOggVorbis(std::span<const uint8_t> bytes, std::string name) {
  // stb_vorbis takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    throw AudioDecodeError("Ogg \"" + name + "\": too large");
  }
  int channels = 0, rate = 0;
  short* output = nullptr;
  int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels,
                                        &rate, &output);
  // stb_vorbis hands back memory from malloc; it is released here whatever happens next.
  std::unique_ptr<short, decltype(&std::free)> owned(output, &std::free);
  if (frames < 0 || !output || channels < 1 || rate < 1) {
    throw AudioDecodeError("Ogg \"" + name + "\": not a readable Vorbis stream");
  }
  // stb_vorbis counts frames per channel: 1000 frames in stereo are 2000 samples.
  size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  std::vector<int16_t> samples(output, output + count);
  return AudioClip(std::move(name), channels, rate, std::move(samples));
}

AudioClip AudioClip::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AudioDecodeError("cannot read " + file.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // The clip is named by the file name alone, without folder or extension: "music/round.ogg"
  // becomes "round".
  return Decode(bytes, file.stem().string());
}

}  // namespace engine
