// The Qt Multimedia devices as a caller stops them: the caller's pending
// events stay pending. Qt's PulseAudio sink and source run the main thread's
// pending events while they are destroyed; the devices leave that to the
// event loop, after the caller's own work. Needs a sound server (skipped
// where the speaker cannot be opened).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/qt_audio_output.h"

namespace kandro::media {
namespace {

TEST(QtAudioDevicesTest, StoppingRunsNoneOfTheCallersPendingEvents) {
  QtAudioInput input;
  QtAudioOutput output;
  input.installTap(1920, [](const AudioBufferView&) {});
  const std::optional<std::string> outputFailure =
      output.start([](float* out, size_t frames) { std::fill(out, out + frames, 0.0f); });
  if (outputFailure) {
    input.removeTap();
    GTEST_SKIP() << "no sound server to open the devices on: " << *outputFailure;
  }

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

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
