// Smoke test of the capture path on a real sound server: a PulseAudio null
// sink plays the test sentence and the capture engine records its monitor
// through Qt Multimedia. Runs only with KANDRO_PULSE_SMOKE=1 and a running
// PulseAudio (pactl and paplay on the path); skipped otherwise.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QProcess>
#include <QTimer>

#include <cstdlib>

#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/qt_audio_input.h"

namespace kandro::media {
namespace {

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
  if (qEnvironmentVariable("KANDRO_PULSE_SMOKE") != "1") {
    GTEST_SKIP() << "set KANDRO_PULSE_SMOKE=1 to run against PulseAudio";
  }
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

  auto port = std::make_shared<CountingPort>();
  QtAudioInput input(monitor);
  AudioCaptureEngine engine({[](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  }});
  bool started = false;
  engine.start(9, port, &input, [&] { started = true; });
  ASSERT_TRUE(started);

  QProcess player;
  player.start("paplay", {"-d", "kandro_smoke",
                          QString::fromStdString(testing::fixture("speech_48k_mono.wav"))});
  QEventLoop loop;
  QObject::connect(&player, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  engine.stop();
  unload();

  EXPECT_GT(port->packets, 100);
  EXPECT_GT(port->voiced, 50);
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
