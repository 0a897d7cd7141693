/*
 * Runs the audio backend through one sequence of calls, first with no usable driver and then with
 * whatever the machine offers. Create must return a backend in both cases, with a silent one and a
 * single warning standing in for a missing device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/OpenAlAudioBackend.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// 4410 samples at 44100 Hz last 0.1 seconds. The sign flips every 50 samples, which makes a square
// wave of 441 Hz.
AudioClipPtr Tone() {
  std::vector<int16_t> samples(4410);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 8000 : -8000;
  return std::make_shared<AudioClip>("tone", 1, 44100, std::move(samples));
}

int Warnings(const LogCapture& capture) {
  int n = 0;
  for (const auto& line : capture.Lines()) n += line.level == LogLevel::Warning;
  return n;
}

// Whatever the machine has, the backend takes every call; without a device it warns once.
void PlayThrough(AudioBackend& backend) {
  // Nothing here asserts; the callers check the log around it.
  VoiceParams params;
  params.spatial = true;
  params.spatialBlend = 1.0f;
  params.position = Vec3(1, 0, 2);
  auto clip = Tone();
  auto voice = backend.Start(clip, params, 0.05f);
  params.paused = true;
  backend.Update(voice, params);
  params.paused = false;
  params.gain = 0.5f;
  backend.Update(voice, params);
  backend.SetListener(Vec3(0, 1, 0), QuatIdentity());
  backend.Stop(voice);
  backend.Stop(voice);  // a second stop is harmless
  backend.Update(12345, params);
  auto empty = std::make_shared<AudioClip>("empty", 1, 44100, std::vector<int16_t>{});
  backend.Stop(backend.Start(empty, params, 0.0f));
}

TEST(OpenAlAudioBackend, NoDeviceMeansSilenceAndOneWarning) {
  std::optional<std::string> old;
  if (const char* v = std::getenv("ALSOFT_DRIVERS")) old = v;
  // OpenAL Soft tries only the drivers named here, so an unknown name leaves it without a device.
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  Log log(Log::Options{"test", false, ""});
  LogCapture capture(log);
  auto backend = OpenAlAudioBackend::Create(log);
  // Restored before the assertions, because a failing ASSERT returns early and would leave the
  // variable set.
  if (old) {
    setenv("ALSOFT_DRIVERS", old->c_str(), 1);
  } else {
    unsetenv("ALSOFT_DRIVERS");
  }
  ASSERT_NE(backend, nullptr);
  EXPECT_NE(dynamic_cast<SilentAudioBackend*>(backend.get()), nullptr);
  EXPECT_EQ(Warnings(capture), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "silently"));
  PlayThrough(*backend);
  EXPECT_EQ(Warnings(capture), 1);
}

TEST(OpenAlAudioBackend, TheDefaultDeviceTakesEveryCall) {
  Log log(Log::Options{"test", false, ""});
  LogCapture capture(log);
  auto backend = OpenAlAudioBackend::Create(log);
  ASSERT_NE(backend, nullptr);
  bool silent = dynamic_cast<SilentAudioBackend*>(backend.get()) != nullptr;
  // Either outcome passes, but the warning count must agree with the backend that was returned.
  EXPECT_EQ(Warnings(capture), silent ? 1 : 0);
  PlayThrough(*backend);
}

}  // namespace
}  // namespace engine
