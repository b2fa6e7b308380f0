// The Qt Multimedia devices as a caller stops them, and the speaker while
// its owner thread is busy. Qt's PulseAudio sink and source run their
// thread's pending events while they are destroyed: the caller's pending
// events stay pending, as the microphone leaves that to the event loop, after
// the caller's own work, and the speaker's sink lives and goes on a thread of
// its own. The devices are those of a PulseAudio of the test program's own
// (pulse_test_server.h); skipped where PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/qt_audio_output.h"

namespace kandro::media {
namespace {

testing::PulseTestServer* server = nullptr;

TEST(QtAudioDevicesTest, StoppingRunsNoneOfTheCallersPendingEvents) {
  if (!server->running()) {
    GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  }
  QtAudioInput input;
  QtAudioOutput output;
  input.installTap(1920, [](const AudioBufferView&) {});
  const std::optional<std::string> outputFailure =
      output.start([](float* out, size_t frames) { std::fill(out, out + frames, 0.0f); });
  ASSERT_FALSE(outputFailure) << *outputFailure;

  bool ran = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
  input.removeTap();
  EXPECT_FALSE(ran) << "removing the microphone's tap ran the caller's pending events";
  output.stop();
  EXPECT_FALSE(ran) << "stopping the speaker ran the caller's pending events";
  EXPECT_FALSE(input.isRunning());
  EXPECT_FALSE(output.isRunning());

  // The event loop lets the devices go, in its own turn.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);

  // What the event loop does not reach goes with the application object (the
  // sanitizer builds' leak check sees what would stay).
  input.installTap(1920, [](const AudioBufferView&) {});
  ASSERT_FALSE(output.start([](float* out, size_t frames) { std::fill(out, out + frames, 0.0f); }));
  input.removeTap();
  output.stop();
}

// The speaker's pulls keep the device's pace on a thread of its own, for a
// source that holds nothing (a call's player that ran dry, or one not
// playing yet: it gets silence rather than waiting for audio that may never
// come) as for one that holds audio, also while the owner thread runs no
// events at all (a busy app, or a machine that keeps it off the processor).
// At least 400 ms of pulls must come while the owner thread sleeps for 600 ms;
// a device refilled from the owner's event loop gives none then, and a
// stalled device only its first fill.
TEST(QtAudioDevicesTest, TheSpeakerKeepsPlayingWhileItsOwnerThreadRunsNoEvents) {
  if (!server->running()) {
    GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  }
  const struct {
    const char* source;
    size_t holds;
  } cases[] = {{"a source that holds nothing", 0}, {"a source that holds audio", 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    QtAudioOutput output;
    std::atomic<size_t> pulled = 0;
    std::atomic<bool> onOwnerThread = false;
    const std::thread::id owner = std::this_thread::get_id();
    output.setSourceHolds([holds = c.holds] { return holds; });
    const std::optional<std::string> failure = output.start([&](float* out, size_t frames) {
      std::fill(out, out + frames, 0.0f);
      if (std::this_thread::get_id() == owner) onOwnerThread = true;
      pulled += frames;
    });
    ASSERT_FALSE(failure) << *failure;
    const size_t before = pulled.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const size_t during = pulled.load() - before;
    output.stop();
    EXPECT_GE(during, 19200u) << "the speaker took " << during
                              << " samples while its owner thread ran no events";
    EXPECT_FALSE(onOwnerThread) << "the speaker pulled on its owner's thread";
  }
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::media::server);
}
