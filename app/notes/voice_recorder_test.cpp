#include "app/notes/voice_recorder.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include <gtest/gtest.h>
#include <opus/opusfile.h>

#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/capture_resampler.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/audio/ogg_opus_writer.h"

namespace kandro::notes {
namespace {

namespace fs = std::filesystem;
using media::testing::HandMicrophone;

// A microphone that reports a start failure once its tap is installed.
class BusyMicrophone final : public media::AudioInput {
 public:
  media::AudioFormat inputFormat() const override { return {48000, 1}; }
  void installTap(size_t, Tap) override {}
  void removeTap() override {}
  bool isRunning() const override { return false; }
  std::optional<std::string> startError() const override { return "device busy"; }
};

std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> decodeWithOpusfile(const fs::path& p, int64_t* total) {
  int err = 0;
  OggOpusFile* of = op_open_file(p.c_str(), &err);
  EXPECT_NE(of, nullptr) << err;
  if (of == nullptr) return {};
  *total = op_pcm_total(of, -1);
  std::vector<int16_t> out;
  std::vector<opus_int16> buf(5760);
  for (;;) {
    const int n = op_read(of, buf.data(), static_cast<int>(buf.size()), nullptr);
    EXPECT_GE(n, 0);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  op_free(of);
  return out;
}

// The levels the recorder reports on its queue, read after stop().
class LevelLog {
 public:
  std::function<void(float)> sink() {
    return [this](float level) {
      std::lock_guard lock(mu_);
      levels_.push_back(level);
    };
  }
  std::vector<float> taken() {
    std::lock_guard lock(mu_);
    return levels_;
  }

 private:
  std::mutex mu_;
  std::vector<float> levels_;
};

class VoiceRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "voice-recorder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recorder whose every input is a hand-driven microphone of `format`.
  VoiceRecorder makeRecorder(media::AudioFormat format) {
    return VoiceRecorder({[this, format] {
      auto mic = std::make_unique<HandMicrophone>();
      mic->format = format;
      mic_ = mic.get();
      return mic;
    }});
  }
  fs::path file(const char* name) const { return dir_ / name; }

  fs::path dir_;
  HandMicrophone* mic_ = nullptr;
};

TEST_F(VoiceRecorderTest, InputWithoutRateOrChannelsIsRefusedBeforeAnyFile) {
  struct Case {
    const char* name;
    std::optional<media::AudioFormat> format;  // none: no input at all
    const char* description;
  };
  const std::array cases = {
      Case{"nothing", media::AudioFormat{0, 0}, "input 0.0 Hz 0 ch"},
      Case{"no channel", media::AudioFormat{44100, 0}, "input 44100.0 Hz 0 ch"},
      Case{"no rate", media::AudioFormat{0, 2}, "input 0.0 Hz 2 ch"},
      Case{"no input", std::nullopt, "input 0.0 Hz 0 ch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRecorder recorder({[&c]() -> std::unique_ptr<media::AudioInput> {
      if (!c.format) return nullptr;
      auto mic = std::make_unique<HandMicrophone>();
      mic->format = *c.format;
      return mic;
    }});
    const Status s = recorder.start(file("none.ogg"));
    const auto* noInput = errors::as<VoiceNoInput>(s);
    ASSERT_NE(noInput, nullptr) << s.message();
    EXPECT_EQ(noInput->description(), c.description);
    EXPECT_FALSE(fs::exists(file("none.ogg")));
    EXPECT_FALSE(recorder.stop().has_value());
  }
}

TEST_F(VoiceRecorderTest, SpeechAt44kStereoDecodesToExactlyTheConvertedSamples) {
  const auto wav = media::testing::readWav(media::testing::fixture("speech_44k1_stereo.wav"));
  ASSERT_EQ(wav.format, (media::AudioFormat{44100, 2}));
  VoiceRecorder recorder = makeRecorder(wav.format);
  LevelLog log;
  recorder.onLevel = log.sink();
  ASSERT_TRUE(recorder.start(file("speech.ogg")).ok());

  // The same conversion, run beside the recorder over the same buffers,
  // gives the samples the file must hold.
  auto reference = media::CaptureResampler::create(wav.format);
  std::vector<int16_t> expected;
  const size_t chunk = VoiceRecorder::kTapBufferFrames * 2;
  for (size_t at = 0; at < wav.samples.size(); at += chunk) {
    std::vector<float> part(wav.samples.begin() + at,
                            wav.samples.begin() + std::min(at + chunk, wav.samples.size()));
    mic_->speak(part);
    media::AudioBuffer buffer{wav.format, part, true};
    if (auto mono = reference->convert(buffer)) {
      for (float x : *mono) expected.push_back(media::pcm16FromFloat(x));
    }
  }
  const auto recording = recorder.stop();
  ASSERT_TRUE(recording.has_value());
  const auto recorded = static_cast<int64_t>(expected.size());
  EXPECT_EQ(recording->durationMs, recorded * 1000 / 48000);
  EXPECT_EQ(*std::max_element(recording->waveform.begin(), recording->waveform.end()), 255);
  const std::vector<float> reported = log.taken();
  EXPECT_EQ(reported.size(), static_cast<size_t>(recorded / 960));
  EXPECT_TRUE(std::all_of(reported.begin(), reported.end(),
                          [](float l) { return l >= 0.0f && l <= 1.0f; }));

  const std::string command =
      std::string(KANDRO_OPUSINFO) + " " + file("speech.ogg").string() + " 2>&1";
  FILE* info = ::popen(command.c_str(), "r");
  ASSERT_NE(info, nullptr);
  std::string output;
  std::array<char, 512> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), info)) output.append(buf.data(), n);
  EXPECT_EQ(::pclose(info), 0) << output;
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

  int64_t total = 0;
  const std::vector<int16_t> decoded = decodeWithOpusfile(file("speech.ogg"), &total);
  EXPECT_EQ(total, recorded);
  ASSERT_EQ(static_cast<int64_t>(decoded.size()), recorded);
  // The decoder's output lines up with the input once the pre-skip is gone:
  // aligned speech keeps a positive signal-to-noise ratio (about 7 dB at
  // 32 kbit/s), a misaligned or foreign signal does not.
  EXPECT_GT(media::testing::snrDb(expected.data(), decoded.data(), expected.size()), 3.0);
}

TEST_F(VoiceRecorderTest, PacketsAddUpToPreSkipPlusTheRecording) {
  struct Case {
    const char* name;
    size_t samples;
    int64_t durationMs;
  };
  const std::array cases = {
      Case{"one second", 48000, 1000},
      Case{"shorter than a frame", 47, 0},
      Case{"one frame and one sample", 961, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRecorder recorder = makeRecorder({48000, 1});
    const fs::path out = file("note.ogg");
    ASSERT_TRUE(recorder.start(out).ok());
    std::vector<float> tone(c.samples);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.3f * std::sin(0.0576f * static_cast<float>(i));
    mic_->speak(tone);
    const auto recording = recorder.stop();
    ASSERT_TRUE(recording.has_value());
    EXPECT_EQ(recording->durationMs, c.durationMs);
    if (c.samples < 960) {
      EXPECT_EQ(recording->waveform, VoiceLevels{});
    }

    const auto contents = media::OggOpusWriter::readPackets(slurp(out));
    ASSERT_TRUE(contents.has_value());
    EXPECT_GE(contents->packets.size(), 1u);
    EXPECT_EQ(contents->lastGranule, static_cast<int64_t>(c.samples) + contents->preSkip);
    int64_t total = 0;
    EXPECT_EQ(static_cast<int64_t>(decodeWithOpusfile(out, &total).size()),
              static_cast<int64_t>(c.samples));
    EXPECT_EQ(total, static_cast<int64_t>(c.samples));
    // A finished recording is closed: a second stop has nothing to answer.
    EXPECT_FALSE(recorder.stop().has_value());
  }
}

TEST_F(VoiceRecorderTest, StopBeforeAnySampleLeavesOnlyTheHeaders) {
  VoiceRecorder recorder = makeRecorder({48000, 1});
  ASSERT_TRUE(recorder.start(file("empty.ogg")).ok());
  EXPECT_FALSE(recorder.stop().has_value());
  const auto contents = media::OggOpusWriter::readPackets(slurp(file("empty.ogg")));
  ASSERT_TRUE(contents.has_value());
  EXPECT_TRUE(contents->packets.empty());
}

TEST_F(VoiceRecorderTest, LevelsReachTheCallerScaledAndCapped) {
  VoiceRecorder recorder = makeRecorder({48000, 1});
  LevelLog log;
  recorder.onLevel = log.sink();
  ASSERT_TRUE(recorder.start(file("levels.ogg")).ok());
  // Constant frames: the RMS is the value itself (to 16-bit precision).
  for (float value : {0.0f, 0.3f, 0.26f, 0.05f}) mic_->speak(std::vector<float>(960, value));
  ASSERT_TRUE(recorder.stop().has_value());
  const std::vector<float> reported = log.taken();
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[0], 0.0f);
  EXPECT_EQ(reported[1], 1.0f);
  EXPECT_EQ(reported[2], 1.0f);
  EXPECT_NEAR(reported[3], 0.2f, 0.001f);
}

TEST_F(VoiceRecorderTest, CancelDeletesTheFileAndAFailedStartReportsTheInput) {
  VoiceRecorder recorder = makeRecorder({48000, 1});
  ASSERT_TRUE(recorder.start(file("dropped.ogg")).ok());
  mic_->speak(std::vector<float>(4800, 0.2f));
  recorder.cancel(file("dropped.ogg"));
  EXPECT_FALSE(fs::exists(file("dropped.ogg")));
  EXPECT_FALSE(recorder.stop().has_value());
  EXPECT_FALSE(mic_->isRunning());

  VoiceRecorder busy({[] { return std::make_unique<BusyMicrophone>(); }});
  const Status s = busy.start(file("busy.ogg"));
  EXPECT_EQ(s.message(), "device busy");
  // The file stays open until the next operation, which closes it.
  EXPECT_FALSE(busy.stop().has_value());
  busy.cancel(file("busy.ogg"));
  EXPECT_FALSE(fs::exists(file("busy.ogg")));
}

TEST(VoiceLevelsTest, SlicesAreMeansScaledToTheLoudest) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::function<uint8_t(size_t)> expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, [](size_t) { return uint8_t{0}; }},
      {"silence", std::vector<float>(100, 0.0f), [](size_t) { return uint8_t{0}; }},
      {"one value fills every slice", {0.5f}, [](size_t) { return uint8_t{255}; }},
      {"two values split the slices",
       {0.0f, 1.0f},
       [](size_t i) { return uint8_t(i < 32 ? 0 : 255); }},
      // Below the 0.0001 floor the peak is the floor, not the loudest slice.
      {"quieter than the floor", std::vector<float>(10, 0.00005f),
       [](size_t) { return uint8_t{127}; }},
      {"means of two",
       [] {
         std::vector<float> v(128, 0.2f);
         for (size_t i = 1; i < 128; i += 2) v[i] = 0.6f;
         v[127] = 1.4f;  // the last slice averages 0.2 and 1.4: 0.8
         return v;
       }(),
       [](size_t i) { return uint8_t(i < 63 ? 255 * 0.4 / 0.8 : 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VoiceLevels levels = voiceLevels(c.values);
    for (size_t i = 0; i < kVoiceLevelCount; ++i) EXPECT_EQ(levels[i], c.expected(i)) << i;
  }
}

}  // namespace
}  // namespace kandro::notes
