// The Qt Multimedia devices as a caller stops them: the caller's pending
// events stay pending. Qt's PulseAudio sink and source run the main thread's
// pending events while they are destroyed; the devices leave that to the
// event loop, after the caller's own work. The devices are those of a
// PulseAudio of the test program's own (pulse_test_server.h); skipped where
// PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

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

// A source that says it holds nothing (a call's player that ran dry, or
// one not playing yet) still gets asked for silence at the device's pace:
// the speaker keeps playing rather than waiting for audio that may never
// come. Half a second of pulls must come; a stalled device gives only its
// first fill.
TEST(QtAudioDevicesTest, ASpeakerWhoseSourceHoldsNothingKeepsPlayingSilence) {
  if (!server->running()) {
    GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  }
  QtAudioOutput output;
  size_t pulled = 0;
  output.setSourceHolds([] { return size_t{0}; });
  const std::optional<std::string> failure = output.start([&pulled](float* out, size_t frames) {
    std::fill(out, out + frames, 0.0f);
    pulled += frames;
  });
  ASSERT_FALSE(failure) << *failure;
  const bool kept = testing::runEventsUntil([&] { return pulled >= 24000; }, 10000);
  output.stop();
  EXPECT_TRUE(kept) << "the speaker took " << pulled << " samples in all";
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::media::server);
}
