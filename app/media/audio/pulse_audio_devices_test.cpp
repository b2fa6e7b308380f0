// The call's PulseAudio microphone and speaker on a PulseAudio of the test
// program's own (pulse_test_server.h): the microphone is the monitor of a
// null sink that a WAV is played into, the speaker a null sink recorded
// through its monitor. Skipped where PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/call_audio_devices.h"
#include "app/media/audio/pulse_audio_input.h"
#include "app/media/audio/pulse_audio_output.h"
#include "app/media/audio/pulse_connection.h"
#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/qt_audio_output.h"
#include "app/media/audio/voice_note_speaker.h"

namespace kandro::media {
namespace {

testing::PulseTestServer* server = nullptr;

using Clock = std::chrono::steady_clock;

// What a tap received, from the loop thread.
struct Taps {
  std::mutex lock;
  std::vector<float> samples;
  std::vector<size_t> sizes;
  std::vector<std::thread::id> threads;

  AudioInput::Tap tap() {
    return [this](const AudioBufferView& view) {
      std::lock_guard<std::mutex> g(lock);
      samples.insert(samples.end(), view.data, view.data + view.frames);
      sizes.push_back(view.frames);
      if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end()) {
        threads.push_back(std::this_thread::get_id());
      }
    };
  }
  size_t count() {
    std::lock_guard<std::mutex> g(lock);
    return sizes.size();
  }
};

// Where `captured` starts within `reference` (the same source recorded by
// another client): the first place its first sounding 10 ms are found
// sample for sample; none when they are not found.
std::optional<size_t> startWithin(const std::vector<float>& captured,
                                  const std::vector<float>& reference) {
  size_t sound = 0;
  while (sound < captured.size() && std::fabs(captured[sound]) < 0.01f) ++sound;
  if (sound + 480 > captured.size()) return std::nullopt;
  for (size_t at = sound; at + 480 <= reference.size(); ++at) {
    if (std::equal(captured.begin() + static_cast<std::ptrdiff_t>(sound),
                   captured.begin() + static_cast<std::ptrdiff_t>(sound + 480),
                   reference.begin() + static_cast<std::ptrdiff_t>(at)) &&
        at >= sound) {
      return at - sound;
    }
  }
  return std::nullopt;
}

// Whether `captured` goes on to the end of `source`, counted from where
// the first of the source's sound is heard.
bool holdsWhole(const std::vector<float>& captured, const std::vector<float>& source) {
  const auto sounding = [](const std::vector<float>& s) {
    return static_cast<size_t>(
        std::find_if(s.begin(), s.end(), [](float x) { return std::fabs(x) >= 0.01f; }) -
        s.begin());
  };
  const size_t heardFrom = sounding(captured);
  const size_t playedFrom = sounding(source);
  return heardFrom < captured.size() && heardFrom >= playedFrom &&
         captured.size() - (heardFrom - playedFrom) >= source.size();
}

// The microphone is the monitor of a 48 kHz float null sink, recorded by
// the input and by a second client alongside: neither converts, so the
// input's samples must be the second client's, sample for sample. Samples
// lost, doubled or reordered anywhere show as the first that differs.
TEST(PulseAudioInput, DeliversTheMicrophoneInOrderWithoutAGapInFragmentsOfTheAskedSize) {
  SKIP_WITHOUT_SOUND_SERVER();
  const std::optional<QString> module = testing::PulseTestServer::pactl(
      {"load-module", "module-null-sink", "sink_name=voice", "rate=48000", "channels=1",
       "format=float32le", "norewinds=1"});
  ASSERT_TRUE(module.has_value());
  const testing::Wav sentence = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  struct Case {
    size_t asked;
    size_t delivered;
  };
  // The capture engine asks for 1920 frames; 20 ms is the longest fragment.
  for (const Case c : std::array<Case, 3>{{{480, 480}, {960, 960}, {1920, 960}}}) {
    SCOPED_TRACE(c.asked);
    std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
    ASSERT_NE(pulse, nullptr);
    testing::PulseRecording reference;
    ASSERT_TRUE(reference.start("voice.monitor"));
    Taps taps;
    PulseAudioInput input(pulse, "voice.monitor");
    input.installTap(c.asked, taps.tap());
    ASSERT_EQ(input.startError(), std::nullopt);
    EXPECT_TRUE(input.isRunning());
    EXPECT_EQ(input.inputFormat(), (AudioFormat{48000, 1}));
    QProcess player;
    player.start("paplay",
                 {"-d", "voice", QString::fromStdString(testing::fixture("speech_48k_mono.wav"))});
    // The event loop runs meanwhile: it takes in the second client's recording.
    ASSERT_TRUE(
        testing::runEventsUntil([&] { return player.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(player.exitCode(), 0);
    // The player ends once the sink has played its last sample; the monitor
    // hands that on a fragment later, to each client at its own latency.
    testing::runEventsUntil(
        [&] {
          std::lock_guard<std::mutex> g(taps.lock);
          return holdsWhole(taps.samples, sentence.samples) &&
                 holdsWhole(reference.snapshot(), sentence.samples);
        },
        10000);
    input.removeTap();
    const std::vector<float> heard = reference.stop();
    EXPECT_FALSE(input.isRunning());

    std::lock_guard<std::mutex> g(taps.lock);
    ASSERT_FALSE(taps.sizes.empty());
    EXPECT_TRUE(std::all_of(taps.sizes.begin(), taps.sizes.end(),
                            [&](size_t n) { return n == c.delivered; }));
    ASSERT_EQ(taps.threads.size(), 1u) << "the taps ran on more than one thread";
    EXPECT_NE(taps.threads.front(), std::this_thread::get_id());
    // All of the sentence reached the tap.
    EXPECT_GE(taps.samples.size(), sentence.samples.size());
    const std::optional<size_t> start = startWithin(taps.samples, heard);
    ASSERT_TRUE(start.has_value()) << "the input's sound is not the source's";
    const size_t both = std::min(taps.samples.size(), heard.size() - *start);
    EXPECT_GE(both, sentence.samples.size());
    const auto differ = std::mismatch(taps.samples.begin(),
                                      taps.samples.begin() + static_cast<std::ptrdiff_t>(both),
                                      heard.begin() + static_cast<std::ptrdiff_t>(*start));
    EXPECT_EQ(differ.first - taps.samples.begin(), static_cast<std::ptrdiff_t>(both))
        << "the first sample that differs from the source";
  }
  testing::PulseTestServer::pactl({"unload-module", *module});
}

// The output plays a 5 ms click every 200 ms; the main thread notes when
// each reaches the speaker's monitor. The quickest of them bounds what the
// stream keeps ahead of the speaker (plus the recorder's 10 ms and one look
// of the main thread): a stream left at the server's default buffer (2 s)
// or a device buffer of a few periods misses it.
TEST(PulseAudioOutput, WhatItPlaysReachesTheSpeakerWithinACallsDelay) {
  SKIP_WITHOUT_SOUND_SERVER();
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  testing::PulseRecording speaker;
  ASSERT_TRUE(speaker.start());
  constexpr size_t kEvery = 9600;
  constexpr size_t kClick = 240;
  constexpr size_t kClicks = 10;
  std::mutex lock;
  std::vector<Clock::time_point> written;  // when each click was pulled
  size_t pulled = 0;                       // loop thread only
  PulseAudioOutput output(pulse);
  ASSERT_EQ(output.start([&](float* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i, ++pulled) {
      const size_t in = pulled % kEvery;
      const bool clicking = pulled >= kEvery && pulled / kEvery <= kClicks;
      out[i] = clicking && in < kClick ? 0.8f : 0.0f;
      if (clicking && in == 0) {
        std::lock_guard<std::mutex> g(lock);
        written.push_back(Clock::now());
      }
    }
  }),
            std::nullopt);
  EXPECT_TRUE(output.isRunning());

  std::vector<Clock::time_point> heard;
  size_t scanned = 0;
  size_t lastClick = 0;
  testing::runEventsUntil(
      [&] {
        const std::vector<float> so = speaker.snapshot();
        const Clock::time_point now = Clock::now();
        for (; scanned < so.size(); ++scanned) {
          const bool first = heard.empty() || scanned > lastClick + kEvery / 2;
          if (std::fabs(so[scanned]) > 0.4f && first) {
            heard.push_back(now);
            lastClick = scanned;
          }
        }
        return heard.size() >= kClicks;
      },
      30000);
  output.stop();
  speaker.stop();
  EXPECT_FALSE(output.isRunning());

  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(heard.size(), kClicks);
  ASSERT_GE(written.size(), kClicks);
  auto quickest = std::chrono::milliseconds::max();
  for (size_t i = 0; i < kClicks; ++i) {
    quickest = std::min(
        quickest, std::chrono::duration_cast<std::chrono::milliseconds>(heard[i] - written[i]));
  }
  EXPECT_LT(quickest.count(), 100) << "the quickest click took " << quickest.count() << " ms";
}

// A pull held up for longer than the stream keeps ahead (the audio thread
// kept from running in time on a busy machine) lets the speaker run dry:
// from then on the stream keeps twice as much ahead, never more than its
// most, and the next start begins at its target again.
TEST(PulseAudioOutput, ASpeakerThatRanDryKeepsTwiceAsMuchAheadUpToItsMost) {
  SKIP_WITHOUT_SOUND_SERVER();
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  constexpr PulseAudioOutput::Profile kCall = PulseAudioOutput::kCall;
  // Longer than the most the stream ever keeps ahead.
  constexpr auto kStall = std::chrono::milliseconds(kCall.mostMilliseconds * 2);
  std::atomic<bool> stallNext{false};
  std::atomic<size_t> pulled{0};
  PulseAudioOutput output(pulse);
  const auto play = [&](float* out, size_t frames) {
    if (stallNext.exchange(false)) std::this_thread::sleep_for(kStall);
    std::fill(out, out + frames, 0.1f);
    pulled += frames;
  };
  ASSERT_EQ(output.start(play), std::nullopt);
  EXPECT_EQ(output.targetMilliseconds(), kCall.targetMilliseconds);
  // Playing: a tenth of a second has gone to the speaker.
  ASSERT_TRUE(testing::runEventsUntil([&] { return pulled.load() > 4800; }, 10000));
  for (int stall = 1; stall <= 3; ++stall) {
    SCOPED_TRACE(stall);
    const int before = output.underflows();
    stallNext = true;
    ASSERT_TRUE(testing::runEventsUntil([&] { return output.underflows() > before; }, 10000));
    EXPECT_GE(output.targetMilliseconds(),
              std::min(kCall.targetMilliseconds << stall, kCall.mostMilliseconds));
    EXPECT_LE(output.targetMilliseconds(), kCall.mostMilliseconds);
  }
  EXPECT_EQ(output.targetMilliseconds(), kCall.mostMilliseconds);
  output.stop();
  EXPECT_EQ(output.targetMilliseconds(), 0);
  ASSERT_EQ(output.start(play), std::nullopt);
  EXPECT_EQ(output.targetMilliseconds(), kCall.targetMilliseconds);
  output.stop();
}

// Counts a device's callbacks and those that came after it was told to stop.
struct Callbacks {
  std::atomic<int> calls{0};
  std::atomic<int> late{0};
  std::atomic<bool> stopped{false};
  void called() {
    ++calls;
    if (stopped.load()) ++late;
  }
};

// Starts both devices, each counting its callbacks in its `Callbacks`, and
// waits until each has been called.
void startBoth(PulseAudioInput& input, PulseAudioOutput& output,
               const std::shared_ptr<Callbacks>& heard, const std::shared_ptr<Callbacks>& played) {
  input.installTap(960, [heard](const AudioBufferView&) { heard->called(); });
  ASSERT_EQ(input.startError(), std::nullopt);
  ASSERT_EQ(output.start([played](float* out, size_t frames) {
    played->called();
    std::fill(out, out + frames, 0.0f);
  }),
            std::nullopt);
  ASSERT_TRUE(
      testing::runEventsUntil([&] { return heard->calls > 0 && played->calls > 0; }, 10000));
}

TEST(PulseAudioDevices, StopAndStartAgainLeaveNoCallbackBehind) {
  SKIP_WITHOUT_SOUND_SERVER();
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  PulseAudioInput input(pulse);
  PulseAudioOutput output(pulse);
  int late = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto heard = std::make_shared<Callbacks>();
    auto played = std::make_shared<Callbacks>();
    startBoth(input, output, heard, played);
    if (HasFatalFailure()) return;
    input.removeTap();
    heard->stopped = true;
    output.stop();
    played->stopped = true;
    EXPECT_FALSE(input.isRunning());
    EXPECT_FALSE(output.isRunning());
    late += heard->late + played->late;
  }
  EXPECT_EQ(late, 0);
}

// The server hands the streams of a device that goes away to its default
// devices: the call goes on there, and ends as any other.
TEST(PulseAudioDevices, ADeviceThatGoesAwayHandsItsStreamsToTheDefaultOnes) {
  SKIP_WITHOUT_SOUND_SERVER();
  const std::optional<QString> module =
      testing::PulseTestServer::pactl({"load-module", "module-null-sink", "sink_name=headset"});
  ASSERT_TRUE(module.has_value());
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  PulseAudioInput input(pulse, "headset.monitor");
  PulseAudioOutput output(pulse, "headset");
  auto heard = std::make_shared<Callbacks>();
  auto played = std::make_shared<Callbacks>();
  startBoth(input, output, heard, played);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(testing::PulseTestServer::pactl({"unload-module", *module}).has_value());
  // The server names the default devices as the streams' own once it moved them.
  const auto onDefaults = [] {
    const QString inputs = testing::PulseTestServer::pactl({"list", "sink-inputs"}).value_or("");
    const QString outputs =
        testing::PulseTestServer::pactl({"list", "source-outputs"}).value_or("");
    const QString sinks = testing::PulseTestServer::pactl({"list", "short", "sinks"}).value_or("");
    return !sinks.contains("headset") && inputs.contains("call speaker") &&
           outputs.contains("call microphone");
  };
  EXPECT_TRUE(testing::runEventsUntil(onDefaults, 10000));
  const int heardBefore = heard->calls;
  const int playedBefore = played->calls;
  EXPECT_TRUE(testing::runEventsUntil(
      [&] { return heard->calls > heardBefore + 2 && played->calls > playedBefore + 2; }, 10000))
      << "the streams stopped with their device";
  EXPECT_TRUE(input.isRunning());
  EXPECT_TRUE(output.isRunning());
  input.removeTap();
  heard->stopped = true;
  output.stop();
  played->stopped = true;
  EXPECT_FALSE(input.isRunning());
  EXPECT_FALSE(output.isRunning());

  // The default devices of the same connection start as before.
  PulseAudioInput microphone(pulse);
  PulseAudioOutput speaker(pulse);
  auto again = std::make_shared<Callbacks>();
  microphone.installTap(960, [again](const AudioBufferView&) { again->called(); });
  EXPECT_EQ(microphone.startError(), std::nullopt);
  EXPECT_EQ(speaker.start([again](float* out, size_t frames) {
    again->called();
    std::fill(out, out + frames, 0.0f);
  }),
            std::nullopt);
  EXPECT_TRUE(testing::runEventsUntil([&] { return again->calls > 2; }, 10000));
  microphone.removeTap();
  speaker.stop();
  EXPECT_EQ(heard->late + played->late, 0);
}

TEST(PulseAudioDevices, ADeviceTheServerDoesNotHaveIsTheStartError) {
  SKIP_WITHOUT_SOUND_SERVER();
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  PulseAudioInput input(pulse, "no_such_source");
  input.installTap(960, [](const AudioBufferView&) {});
  EXPECT_EQ(input.startError(), std::optional<std::string>("no audio input device"));
  EXPECT_FALSE(input.isRunning());
  PulseAudioOutput output(pulse, "no_such_sink");
  EXPECT_EQ(output.start([](float*, size_t) {}),
            std::optional<std::string>("no audio output device"));
  EXPECT_FALSE(output.isRunning());
  // A later start on a device that is there clears the error.
  PulseAudioInput microphone(pulse);
  microphone.installTap(960, [](const AudioBufferView&) {});
  EXPECT_EQ(microphone.startError(), std::nullopt);
  microphone.removeTap();
}

TEST(PulseAudioOutput, ADeviceAddedOrRemovedIsTheConfigurationChangeOnTheOwnerThread) {
  SKIP_WITHOUT_SOUND_SERVER();
  std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
  ASSERT_NE(pulse, nullptr);
  PulseAudioOutput output(pulse);
  std::vector<QThread*> threads;
  output.setOnConfigurationChange([&] { threads.push_back(QThread::currentThread()); });
  const std::optional<QString> module =
      testing::PulseTestServer::pactl({"load-module", "module-null-sink", "sink_name=docked"});
  ASSERT_TRUE(module.has_value());
  EXPECT_TRUE(testing::runEventsUntil([&] { return !threads.empty(); }, 10000));
  const size_t added = threads.size();
  testing::PulseTestServer::pactl({"unload-module", *module});
  EXPECT_TRUE(testing::runEventsUntil([&] { return threads.size() > added; }, 10000));
  for (QThread* t : threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
}

// Run last: it points the program away from its sound server for a while.
TEST(PulseAudioDevices,
     CallsAndVoiceNotesUsePulseAudiosStreamsWhereItsServerAnswersAndQtsElsewhere) {
  SKIP_WITHOUT_SOUND_SERVER();
  PulseConnector connector;
  {
    CallAudioDevices devices = makeCallAudioDevices(connector);
    EXPECT_NE(dynamic_cast<PulseAudioInput*>(devices.microphone.get()), nullptr);
    EXPECT_NE(dynamic_cast<PulseAudioOutput*>(devices.speaker.get()), nullptr);
    // While the call's devices live, the voice notes' speaker is a stream
    // of their connection: no client of the server is added for it.
    const auto clients = [] {
      const std::optional<QString> list =
          testing::PulseTestServer::pactl({"list", "short", "clients"});
      return list ? list->split(QLatin1Char('\n')).size() : -1;
    };
    const qsizetype before = clients();
    ASSERT_GT(before, 0);
    std::unique_ptr<AudioOutput> notes = makeVoiceNoteSpeaker(connector);
    EXPECT_EQ(clients(), before);
    auto* pulse = dynamic_cast<PulseAudioOutput*>(notes.get());
    ASSERT_NE(pulse, nullptr);
    // A voice note's stream, with its longer buffer.
    ASSERT_EQ(pulse->start([](float* out, size_t frames) { std::fill(out, out + frames, 0.0f); }),
              std::nullopt);
    EXPECT_EQ(pulse->targetMilliseconds(), PulseAudioOutput::kVoiceNote.targetMilliseconds);
    const std::optional<QString> inputs = testing::PulseTestServer::pactl({"list", "sink-inputs"});
    EXPECT_TRUE(inputs && inputs->contains("voice note"));
  }
  // With the last devices gone, the next ones ask the server again.
  const QByteArray server = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:/nonexistent/kandro-no-server");
  CallAudioDevices devices = makeCallAudioDevices(connector);
  std::unique_ptr<AudioOutput> notes = makeVoiceNoteSpeaker(connector);
  qputenv("PULSE_SERVER", server);
  EXPECT_NE(dynamic_cast<QtAudioInput*>(devices.microphone.get()), nullptr);
  EXPECT_NE(dynamic_cast<QtAudioOutput*>(devices.speaker.get()), nullptr);
  EXPECT_NE(dynamic_cast<QtAudioOutput*>(notes.get()), nullptr);
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::media::server);
}
