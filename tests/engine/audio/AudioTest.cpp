/*
 * Checks sound from file bytes to audible gain: decoding WAV and Ogg data, turning mixer decibels
 * into gains, and playing sources through a silent backend that only records its voices. WAV input
 * is assembled in memory by small byte writers, so each case can bend one header field, while Ogg
 * input comes from fixture files. The source tests run a whole app, start sources and advance
 * simulated time. Settings reach a voice when the app ticks, so they tick before reading the
 * backend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::AudioClip;
using engine::AudioDecodeError;
using engine::AudioMixer;
using Bytes = std::vector<uint8_t>;

// Low byte first, as WAV files store numbers: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, which keeps the whole number little-endian: 16 becomes 10 00 00 00 in hex.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
// Reads exactly four characters, so shorter tags must be padded with spaces, as in "fmt ".
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// The defaults describe a valid mono 16-bit file, and each case overrides only what it is about.
// The cases use designated initialisers, which must follow the order of the fields here.
struct WavLayout {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  // Added to the correct block size; anything but 0 makes the header contradict itself.
  int blockAlignDelta = 0;
  Bytes data;
  bool extraChunk = false;  // an odd-sized chunk before the data
  bool skipFormat = false;
  uint32_t dataSizeDelta = 0;  // claims more data than there is
};

// Builds the content first and the outer header last, because that header states the content's
// size.
Bytes MakeWav(const WavLayout& s) {
  Bytes body;
  PutTag(body, "WAVE");
  if (!s.skipFormat) {
    PutTag(body, "fmt ");
    // Size of the six format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    Put32(body, 16);
    Put16(body, s.format);
    Put16(body, s.channels);
    Put32(body, s.rate);
    // Bytes per second, then bytes per frame: with the defaults 8000 * 1 * 16 / 8 = 16000, and 2.
    Put32(body, s.rate * s.channels * s.bits / 8);
    Put16(body, static_cast<uint16_t>(s.channels * s.bits / 8 + s.blockAlignDelta));
    Put16(body, s.bits);
  }
  if (s.extraChunk) {
    PutTag(body, "LIST");
    // The stated size leaves out the padding byte, so four bytes follow a size of 3. A reader that
    // skips only three would look for the next chunk one byte too early.
    Put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});  // padded to an even size
  }
  PutTag(body, "data");
  Put32(body, static_cast<uint32_t>(s.data.size()) + s.dataSizeDelta);
  body.insert(body.end(), s.data.begin(), s.data.end());
  Bytes file;
  PutTag(file, "RIFF");
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The cast keeps the bit pattern, so negative values come out in two's complement: -1000 is
// 0xFC18, written as 18 FC.
Bytes Samples16(std::initializer_list<int16_t> values) {
  Bytes b;
  for (int16_t v : values) Put16(b, static_cast<uint16_t>(v));
  return b;
}

struct WavCase {
  std::string name;
  WavLayout layout;
  int channels;
  // What decoding must yield, with the channels interleaved.
  std::vector<int16_t> samples;
};

class WavDecoding : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavDecoding, GivesSixteenBitSamples) {
  const auto& c = GetParam();
  auto clip = AudioClip::DecodeWav(MakeWav(c.layout), c.name);
  EXPECT_EQ(clip.channels(), c.channels);
  EXPECT_EQ(clip.frequency(), static_cast<int>(c.layout.rate));
  EXPECT_EQ(clip.samples(), c.samples);
}

// Copies the bits of each float rather than converting its value, as a float WAV stores them.
Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float f : values) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
  }
  return b;
}

// 8-bit data is unsigned around 128, so 0 gives -128 * 256 = -32768 and 255 gives 127 * 256 =
// 32512. Wider integers keep their top 16 bits: 0x400000 becomes 0x4000, or 16384. Floats scale by
// 32767 and are clamped, so 2.0 gives 32767. A fifth sample in a stereo file has no partner and is
// dropped, and a data size past the end is cut to the bytes present.
INSTANTIATE_TEST_SUITE_P(
    Table, WavDecoding,
    ::testing::Values(
        WavCase{
            "pcm16_mono", {.data = Samples16({0, 1000, -1000, 32767})}, 1, {0, 1000, -1000, 32767}},
        WavCase{"pcm16_stereo_odd_tail",
                {.channels = 2, .data = Samples16({1, 2, 3, 4, 5})},
                2,
                {1, 2, 3, 4}},
        WavCase{"pcm8", {.bits = 8, .data = {0, 128, 255}}, 1, {-32768, 0, 32512}},
        WavCase{
            "pcm24", {.bits = 24, .data = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF}}, 1, {16384, -1}},
        WavCase{"pcm32", {.bits = 32, .data = {0, 0, 0, 0x80}}, 1, {-32768}},
        WavCase{"float32",
                {.format = 3, .bits = 32, .data = Floats({0.5f, -1.0f, 2.0f})},
                1,
                {16384, -32767, 32767}},
        WavCase{"chunk_before_data", {.data = Samples16({7, 8}), .extraChunk = true}, 1, {7, 8}},
        WavCase{
            "data_size_beyond_the_file", {.data = Samples16({9}), .dataSizeDelta = 100}, 1, {9}}),
    [](const auto& info) { return info.param.name; });

// Shares its name with the parameterised suite without clashing, since those tests run under the
// prefix Table/.
TEST(WavDecoding, BadFilesAreRefusedWithAReason) {
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"not riff", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"no format", MakeWav({.data = Samples16({1}), .skipFormat = true})},
      {"12 bit", MakeWav({.bits = 12, .data = Samples16({1})})},
      {"adpcm", MakeWav({.format = 2, .data = Samples16({1})})},
      {"block size", MakeWav({.blockAlignDelta = 1, .data = Samples16({1})})},
      {"no channels", MakeWav({.channels = 0, .data = Samples16({1})})},
      {"no rate", MakeWav({.rate = 0, .data = Samples16({1})})},
      {"empty", Bytes{}},
  };
  for (auto& [what, bytes] : cases) {
    // Goes through Decode, the entry point that also takes Ogg data, so input matching neither
    // format, down to no bytes at all, must end in the same exception type.
    EXPECT_THROW(AudioClip::Decode(bytes, what), AudioDecodeError) << what;
  }
}

// Found relative to the source tree, so the fixtures need not be copied next to the test program.
std::filesystem::path Fixture(const std::string& name) {
  return testing_support::SourceDataDir().parent_path() / "tests/engine/audio/data" / name;
}

TEST(OggDecoding, VorbisStreamsDecodeToTheirLength) {
  // Two tones made with libvorbis: 5512 frames mono at 22050 Hz, 22050 frames stereo at 44100 Hz.
  auto mono = AudioClip::LoadFile(Fixture("tone_mono.ogg"));
  // The clip takes its name from the file, without folder or extension.
  EXPECT_EQ(mono.name(), "tone_mono");
  EXPECT_EQ(mono.channels(), 1);
  EXPECT_EQ(mono.frequency(), 22050);
  // 5512 frames / 22050 Hz is just under 0.25 s.
  EXPECT_NEAR(mono.length(), 0.25f, 0.01f);
  auto stereo = AudioClip::LoadFile(Fixture("tone_stereo.ogg"));
  EXPECT_EQ(stereo.channels(), 2);
  EXPECT_NEAR(stereo.length(), 0.5f, 0.01f);
  // The tone is there: its loudest sample is near half of full scale.
  int16_t peak = 0;
  for (int16_t s : mono.samples())
    peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
  // Vorbis is lossy, so the peak only has to come near 16384, half of the 16-bit range.
  EXPECT_NEAR(peak, 16384, 3000);
}

TEST(OggDecoding, ACorruptStreamIsRefused) {
  std::ifstream in(Fixture("tone_mono.ogg"), std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Guards the cut below: resize would lengthen a shorter buffer with zeros. It also catches a
  // fixture that could not be opened, which would read as empty.
  ASSERT_GT(bytes.size(), 200u);
  bytes.resize(120);  // headers cut short
  EXPECT_THROW(AudioClip::Decode(bytes, "cut"), AudioDecodeError);
  // Starts with the right Ogg marker but has no usable page behind it.
  Bytes junk = {'O', 'g', 'g', 'S', 1, 2, 3};
  EXPECT_THROW(AudioClip::Decode(junk, "junk"), AudioDecodeError);
}

TEST(Mixer, DecibelsBecomeGainsThroughTheGroupChain) {
  AudioMixer mixer;
  EXPECT_FLOAT_EQ(mixer.GroupGain("Music"), 1.0f);
  EXPECT_TRUE(mixer.SetFloat("MusicVolume", -6.0f));
  // -6 dB is 10^(-6/20), about 0.501. With Master at -6 dB as well the gains multiply to 0.251,
  // while SFX takes only the Master's share.
  EXPECT_NEAR(mixer.GroupGain("Music"), 0.501187f, 1e-5);
  EXPECT_TRUE(mixer.SetFloat("MasterVolume", -6.0f));
  EXPECT_NEAR(mixer.GroupGain("Music"), 0.251189f, 1e-5);
  EXPECT_NEAR(mixer.GroupGain("SFX"), 0.501187f, 1e-5);
  EXPECT_NEAR(mixer.GroupGain("Unknown"), 0.501187f, 1e-5);  // plays as Master
  EXPECT_TRUE(mixer.SetFloat("SFXVolume", -200.0f));
  // Values are clamped at -80 when set, and that floor counts as exact silence, although the
  // formula alone would give 0.0001.
  EXPECT_EQ(mixer.GetFloat("SFXVolume"), -80.0f);
  EXPECT_EQ(mixer.GroupGain("SFX"), 0.0f);  // -80 dB is silence
  EXPECT_FALSE(mixer.SetFloat("Nope", 0.0f));
  EXPECT_FALSE(mixer.GetFloat("Nope"));
  EXPECT_NEAR(AudioMixer::GainToDecibels(0.5f), -6.0206f, 1e-3);
}

TEST(Mixer, ReadFromData) {
  auto mixer = AudioMixer::FromJson(nlohmann::json::parse(R"({
    "groups": [{"name": "Master", "volume": -3}, {"name": "Voice", "volume": -3},
               {"name": "Crowd", "parent": "Voice"}],
    "exposed": {"CrowdVolume": "Crowd"}})"));
  // Crowd has no volume of its own. Voice adds -3 dB, and so does Master, which Voice hangs under
  // although the data names no parent for it.
  EXPECT_NEAR(mixer.GroupGain("Crowd"), AudioMixer::DecibelsToGain(-6.0f), 1e-5);
  EXPECT_TRUE(mixer.SetFloat("CrowdVolume", 6.0f));
  // +6 dB on the group cancels the -6 dB above it, which brings the gain back to 1.
  EXPECT_NEAR(mixer.GroupGain("Crowd"), 1.0f, 1e-3);
  // Groups from the data replace the default ones, which do include Music.
  EXPECT_FALSE(mixer.HasGroup("Music"));
  // A parent that is not among the groups is an error, and so is an exposed parameter that points
  // to an unknown group.
  EXPECT_THROW(
      AudioMixer::FromJson(nlohmann::json::parse(R"({"groups": [{"name": "A", "parent": "B"}]})")),
      std::runtime_error);
  EXPECT_THROW(AudioMixer::FromJson(nlohmann::json::parse(R"({"exposed": {"X": "Nowhere"}})")),
               std::runtime_error);
}

// An app whose content folder starts out empty, so the clips that exist are the two added here and
// whatever a test writes itself.
class Sources : public ::testing::Test {
 protected:
  Sources() {
    auto options = testing_support::TestAppOptions(user);
    options.dataDir = content.path();
    app = std::make_unique<engine::App>(options);
    scope = std::make_unique<engine::AppScope>(*app);
    audio = &engine::Audio::Of(*app);
    // One second of silence at 1 kHz.
    audio->AddClip(AudioClip("music", 1, 1000, std::vector<int16_t>(1000)));
    // 100 samples at 1 kHz last 0.1 s, short enough to end while the music still plays.
    audio->AddClip(AudioClip("blip", 1, 1000, std::vector<int16_t>(100)));
  }
  engine::SilentAudioBackend& backend() {
    // The cast is unchecked, so a test must not install any other kind of backend before calling
    // this.
    return static_cast<engine::SilentAudioBackend&>(audio->backend());
  }
  engine::AudioSource& Source(const std::string& clip) {
    auto& object = app->CreateObject("Speaker");
    auto& source = object.AddComponent<engine::AudioSource>();
    // Off, so that a test decides when playback begins; the awake test builds its own source
    // instead.
    source.playOnAwake = false;
    source.clip = clip;
    return source;
  }
  // Null unless exactly one voice exists, so assert on it before reading. The pointer leads into
  // the backend's map and must not be kept past the end of the voice.
  const engine::SilentAudioBackend::Voice* OnlyVoice() {
    return backend().voices().size() == 1 ? &backend().voices().begin()->second : nullptr;
  }

  testing_support::TempDir user;
  testing_support::TempDir content;
  std::unique_ptr<engine::App> app;
  // Declared after the app, so it is destroyed first.
  std::unique_ptr<engine::AppScope> scope;
  // Borrowed from the app, and valid only as long as the app lives.
  engine::Audio* audio = nullptr;
};

TEST_F(Sources, AMixerVolumeParameterIsAppliedToASource) {
  auto& source = Source("music");
  source.outputGroup = "Music";
  source.volume = 0.8f;
  source.Play();
  app->Tick();
  ASSERT_NE(OnlyVoice(), nullptr);
  EXPECT_FLOAT_EQ(OnlyVoice()->params.gain, 0.8f);
  ASSERT_TRUE(audio->mixer().SetFloat("MusicVolume", -6.0f));
  app->Tick();
  EXPECT_NEAR(OnlyVoice()->params.gain, 0.8f * 0.501187f, 1e-5);
  EXPECT_NEAR(source.AudibleGain(), 0.8f * 0.501187f, 1e-5);
  audio->mixer().SetFloat("MusicVolume", -80.0f);
  app->Tick();
  EXPECT_EQ(OnlyVoice()->params.gain, 0.0f);
  // A source in another group is not touched.
  auto& sfx = Source("blip");
  sfx.outputGroup = "SFX";
  sfx.Play();
  app->Tick();
  // Asks the source itself, as two voices exist by now and OnlyVoice would return null. The
  // silenced music voice keeps running at gain 0.
  EXPECT_FLOAT_EQ(sfx.AudibleGain(), 1.0f);
}

TEST_F(Sources, AClipEndsAfterItsLengthInSimulatedTimeUnlessItLoops) {
  auto& source = Source("music");
  source.Play();
  app->RunSeconds(0.5);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.5f, 1e-4);
  // 0.5 + 0.52 s passes the clip's one second, so the source stops and its voice leaves the
  // backend.
  app->RunSeconds(0.52);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(backend().voices().empty());
  source.loop = true;
  source.pitch = 2.0f;
  source.Play();
  app->RunSeconds(0.6);  // 1.2 s of clip at double speed
  EXPECT_TRUE(source.isPlaying());
  // 1.2 s into a looping clip of 1 s is 0.2 s into the second round.
  EXPECT_NEAR(source.time(), 0.2f, 1e-3);
  EXPECT_FLOAT_EQ(OnlyVoice()->params.pitch, 2.0f);
  EXPECT_TRUE(OnlyVoice()->params.loop);
}

TEST_F(Sources, OneShotsPlayOverTheMainClipAndEndByThemselves) {
  auto& source = Source("music");
  source.Play();
  source.PlayOneShot("blip", 0.5f);
  app->Tick();
  ASSERT_EQ(backend().voices().size(), 2u);
  // The map is ordered by key, and the voice started last comes last, so this is the one-shot.
  EXPECT_FLOAT_EQ(backend().voices().rbegin()->second.params.gain, 0.5f);
  // With the first tick this makes 0.14 s, longer than the 0.1 s blip but far short of the music's
  // end.
  app->RunSeconds(0.12);
  EXPECT_EQ(backend().voices().size(), 1u);
  EXPECT_TRUE(source.isPlaying());
}

TEST_F(Sources, PauseStopAndDisable) {
  auto& source = Source("music");
  source.Play();
  app->RunSeconds(0.2);
  source.Pause();
  app->RunSeconds(0.4);
  // The 0.4 s spent paused do not count. The voice stays in the backend, marked as paused, so
  // UnPause carries on from 0.2 s.
  EXPECT_NEAR(source.time(), 0.2f, 1e-4);
  EXPECT_TRUE(OnlyVoice()->params.paused);
  source.UnPause();
  app->RunSeconds(0.1);
  EXPECT_NEAR(source.time(), 0.3f, 1e-4);
  // Deactivating the object ends the voice at once, without waiting for a frame.
  source.gameObject().SetActive(false);
  EXPECT_TRUE(backend().voices().empty());
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(Sources, PlayOnAwakeStartsWithTheObject) {
  auto& object = app->CreateObject("Jingle");
  // Inactive until the clip name is set, since activation is what starts playback. The playOnAwake
  // flag is left at its default here.
  object.SetActive(false);
  auto& source = object.AddComponent<engine::AudioSource>();
  source.clip = "blip";
  object.SetActive(true);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_EQ(backend().started(), 1);
}

TEST_F(Sources, ThreeDSoundFallsOffWithDistanceToTheListener) {
  auto& ears = app->CreateObject("Camera");
  ears.AddComponent<engine::AudioListener>();
  auto& source = Source("music");
  source.spatialBlend = 1.0f;
  source.minDistance = 1.0f;
  source.maxDistance = 50.0f;
  source.transform().SetPosition({10, 0, 0});
  source.Play();
  app->Tick();
  // The default rolloff gives minimum distance over distance: 1 / 10 = 0.1.
  EXPECT_NEAR(source.AudibleGain(), 0.1f, 1e-5);
  EXPECT_TRUE(OnlyVoice()->params.spatial);
  EXPECT_EQ(backend().listenerPosition(), engine::Vec3(0.0f));
  source.rolloff = engine::AudioSource::Rolloff::Linear;
  // Falls evenly from 1 at the minimum distance to 0 at the maximum: 10 lies 9 of 49 units along,
  // about 0.816. The gain follows the changed field without a tick.
  EXPECT_NEAR(source.AudibleGain(), 1.0f - 9.0f / 49.0f, 1e-5);
  source.spatialBlend = 0.5f;
  // Half the unattenuated gain of 1 plus half the attenuated one, about 0.908.
  EXPECT_NEAR(source.AudibleGain(), 0.5f + 0.5f * (1.0f - 9.0f / 49.0f), 1e-5);
}

TEST_F(Sources, ClipsAreFoundByNameInTheAudioFolderOnly) {
  std::filesystem::create_directories(content.path() / "audio" / "sfx");
  {
    // The inner block closes the stream, so the bytes are on disk before the clip is looked up.
    std::ofstream out(content.path() / "audio" / "sfx" / "beep.wav", std::ios::binary);
    Bytes wav = MakeWav({.data = Samples16({1, 2, 3, 4})});
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  std::filesystem::copy_file(Fixture("tone_mono.ogg"), content.path() / "audio" / "tone.ogg");
  // A name is the path below the audio folder without its extension; both .wav and .ogg files are
  // found this way.
  auto beep = audio->Clip("sfx/beep");
  ASSERT_NE(beep, nullptr);
  EXPECT_EQ(beep->frames(), 4u);
  EXPECT_EQ(audio->Clip("sfx/beep"), beep);  // read once
  ASSERT_NE(audio->Clip("tone"), nullptr);
  engine::LogCapture log(app->log());
  // Names that climb out of the audio folder or are absolute paths give null, just like a missing
  // file.
  EXPECT_EQ(audio->Clip("../secret"), nullptr);
  EXPECT_EQ(audio->Clip("/etc/passwd"), nullptr);
  EXPECT_EQ(audio->Clip("missing"), nullptr);
  EXPECT_EQ(audio->Clip("missing"), nullptr);
  // Four lookups but three names: the second request for "missing" fails again without another
  // line.
  EXPECT_EQ(log.Lines().size(), 3u);  // one line per bad name
  auto& source = Source("missing");
  source.Play();
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(Sources, ANewBackendTakesOverWhatPlays) {
  auto& source = Source("music");
  source.Play();
  app->RunSeconds(0.3);
  // The voice must be handed over inside this call, as no frame runs before the check, and it has
  // to continue at 0.3 s instead of starting over.
  audio->SetBackend(std::make_unique<engine::SilentAudioBackend>());
  ASSERT_NE(OnlyVoice(), nullptr);
  EXPECT_NEAR(OnlyVoice()->offset, 0.3f, 1e-4);
}

}  // namespace
