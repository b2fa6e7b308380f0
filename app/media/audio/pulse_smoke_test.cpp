// The call's audio devices on a real sound server, a PulseAudio of the test
// program's own (pulse_test_server.h): the capture engine records the
// monitor of a null sink that plays the test sentence, and the call's player
// plays decoded audio arriving at its real pace through the null sink that
// is the default speaker, recorded through its monitor. Skipped where
// PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "app/media/audio/audio_backlog_tracker.h"
#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/call_audio_devices.h"
#include "app/media/audio/duplex_audio_engine.h"
#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/qt_audio_output.h"
#include "app/media/audio/real_time_priority.h"
#ifdef KANDRO_HAVE_LIBPULSE
#include "app/media/audio/pulse_audio_input.h"
#include "app/media/audio/pulse_audio_output.h"
#include "app/media/audio/pulse_connection.h"
#endif

namespace kandro::media {
namespace {

testing::PulseTestServer* server = nullptr;

class CountingPort final : public CallMediaPort {
 public:
  bool sendAudioFrame(uint32_t, uint32_t, std::span<const uint8_t> p) override {
    ++packets;
    if (p.size() > 10) ++voiced;
    return true;
  }
  int64_t videoTarget() override { return -1; }
  void setAudioBitrateRange(int32_t) override {}
  int packets = 0;
  int voiced = 0;
};

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(PulseSmokeTest, CapturesTheMonitorOfANullSink) {
  SKIP_WITHOUT_SOUND_SERVER();
  const QString module =
      run("pactl", {"load-module", "module-null-sink", "sink_name=kandro_smoke"});
  ASSERT_FALSE(module.isEmpty()) << "pactl could not load module-null-sink";
  // Qt lists no monitor sources: the monitor reaches it as a remapped source.
  const QString remap =
      run("pactl", {"load-module", "module-remap-source", "master=kandro_smoke.monitor",
                    "source_name=kandro_smoke_mic"});
  auto unload = [&] {
    if (!remap.isEmpty()) run("pactl", {"unload-module", remap});
    run("pactl", {"unload-module", module});
  };
  ASSERT_FALSE(remap.isEmpty()) << "pactl could not load module-remap-source";

  // Qt learns of the new source from the server's events.
  QAudioDevice monitor;
  QEventLoop wait;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
      if (d.id() == "kandro_smoke_mic") {
        monitor = d;
        wait.quit();
      }
    }
  });
  poll.start(20);
  QTimer::singleShot(10000, &wait, &QEventLoop::quit);
  wait.exec();
  poll.stop();
  if (monitor.isNull()) {
    unload();
    FAIL() << "no input named kandro_smoke_mic";
  }

  // The same source through Qt's device and through PulseAudio's own stream.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<AudioInput>()>>> inputs = {
      {"Qt", [&] { return std::make_unique<QtAudioInput>(monitor); }}};
#ifdef KANDRO_HAVE_LIBPULSE
  inputs.emplace_back("PulseAudio", [] {
    return std::make_unique<PulseAudioInput>(PulseConnection::open(), "kandro_smoke_mic");
  });
#endif
  for (const auto& [kind, makeInput] : inputs) {
    SCOPED_TRACE(kind);
    auto port = std::make_shared<CountingPort>();
    std::unique_ptr<AudioInput> input = makeInput();
    AudioCaptureEngine engine({[](std::function<void()> task) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task),
                                Qt::QueuedConnection);
    }});
    bool started = false;
    engine.start(9, port, input.get(), [&] { started = true; });
    ASSERT_TRUE(started);

    QProcess player;
    player.start("paplay", {"-d", "kandro_smoke",
                            QString::fromStdString(testing::fixture("speech_48k_mono.wav"))});
    QEventLoop loop;
    QObject::connect(&player, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    engine.stop();

    EXPECT_GT(port->packets, 100);
    EXPECT_GT(port->voiced, 50);
  }
  unload();
}

// Decoded audio of a call reaches the player in 20 ms pieces at the pace the
// peer speaks, handed over on a thread of its own that wakes every 10 ms at
// the jitter buffer's real-time priority, as the call's jitter buffer does, each admitted within
// the call's 600 ms playback budget as the call's received audio admits it; the speaker must play
// it as fast as it comes. A speaker that takes less than real time lets the queue grow to the
// budget, and from then on most of the call is dropped before it is heard.
TEST(PulseSmokeTest, TheCallsPlayerPlaysAudioArrivingInRealTimeThroughTheSpeaker) {
  SKIP_WITHOUT_SOUND_SERVER();
  const testing::Wav speech = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  ASSERT_EQ(speech.format, (AudioFormat{48000, 1}));
  constexpr size_t kPiece = 960;
  const size_t pieces = speech.samples.size() / kPiece;

  // Qt's devices and PulseAudio's own streams.
  std::vector<std::pair<const char*, std::function<CallAudioDevices()>>> kinds = {
      {"Qt", [] {
         return CallAudioDevices{std::make_unique<QtAudioInput>(),
                                 std::make_unique<QtAudioOutput>()};
       }}};
#ifdef KANDRO_HAVE_LIBPULSE
  kinds.emplace_back("PulseAudio", [] {
    std::shared_ptr<PulseConnection> pulse = PulseConnection::open();
    return CallAudioDevices{std::make_unique<PulseAudioInput>(pulse),
                            std::make_unique<PulseAudioOutput>(pulse)};
  });
#endif
  for (const auto& [kind, makeDevices] : kinds) {
    SCOPED_TRACE(kind);
    CallAudioDevices devices = makeDevices();
#ifdef KANDRO_HAVE_LIBPULSE
    const auto* pulseSpeaker = dynamic_cast<const PulseAudioOutput*>(devices.speaker.get());
#endif
    testing::PulseRecording speaker;
    ASSERT_TRUE(speaker.start());
    DuplexAudioEngine engine(std::move(devices.microphone), std::move(devices.speaker), nullptr);
    ASSERT_EQ(engine.start(), std::nullopt);
    engine.playPlayer();

    auto backlog = std::make_shared<AudioBacklogTracker>();
    std::atomic<size_t> next = 0;
    size_t admitted = 0;  // the feeding thread's until it is joined
    std::atomic<bool> stopFeed = false;
    std::atomic<int64_t> latestWake = 0;  // microseconds past a wake-up, at most
    std::thread feed([&] {
      // As the jitter buffer's thread does.
      (void)askForRealTimePriority();
      const auto start = std::chrono::steady_clock::now();
      auto wake = start;
      while (!stopFeed.load() && next.load() < pieces) {
        wake += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(wake);
        const auto late = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - wake)
                              .count();
        if (late > latestWake.load()) latestWake.store(late);
        // The pieces the peer has spoken by now.
        const auto spoken = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        const size_t due = std::min(pieces, static_cast<size_t>(spoken.count() / 20) + 1);
        for (size_t at = next.load(); at < due; ++at) {
          if (backlog->admit(kPiece, DuplexAudioEngine::kSampleRate)) {
            ++admitted;
            const auto from = speech.samples.begin() + static_cast<std::ptrdiff_t>(at * kPiece);
            engine.schedule(std::vector<float>(from, from + kPiece),
                            [backlog] { backlog->release(20.0); });
          }
          next.store(at + 1);
        }
      }
    });
    const bool played =
        testing::runEventsUntil([&] { return next == pieces && engine.scheduledSamples() == 0; },
                                static_cast<int>(pieces) * 20 + 10000);
    stopFeed.store(true);
    feed.join();
    const size_t held = engine.scheduledSamples();
    std::printf(
        "%s: the player ran dry %zu times, skipped %zu quiet samples and spliced out %zu of "
        "speech; the hand-over woke up to %.1f ms late\n",
        kind, engine.playerUnderruns(), engine.playerSkippedQuiet(), engine.playerSplicedSpeech(),
        static_cast<double>(latestWake.load()) / 1000.0);
#ifdef KANDRO_HAVE_LIBPULSE
    if (pulseSpeaker != nullptr) {
      std::printf("%s: the speaker ran dry %d times\n", kind, pulseSpeaker->underflows());
    }
#endif
    // What the speaker still holds reaches the monitor within its latency.
    const size_t heardBy = speaker.recordedSamples() + 24000;
    testing::runEventsUntil([&] { return speaker.recordedSamples() >= heardBy; }, 5000);
    engine.stopPlayer();
    engine.stop();
    const std::vector<float> heard = speaker.stop();

    EXPECT_TRUE(played) << "the player still held " << held
                        << " samples after the call's audio had all arrived";
    const double playedShare = static_cast<double>(admitted) / static_cast<double>(pieces);
    EXPECT_GE(playedShare, 0.95) << admitted << " of " << pieces
                                 << " pieces went to the speaker within the budget";
    // The heard sentence against its own loudness envelope: 1.00 when it is
    // played whole; silencing every 20th piece (5 % lost) gives 0.947, every
    // 10th 0.93, the sentence played backwards 0.31, silence 0.
    const double similarity = testing::envelopeSimilarity(heard, speech.samples, 48000, 3.0);
    std::printf("%s: the sentence was heard at a similarity of %.4f\n", kind, similarity);
    EXPECT_GT(similarity, 0.95) << "the speaker's monitor does not carry the sentence";
  }
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::media::server);
}
