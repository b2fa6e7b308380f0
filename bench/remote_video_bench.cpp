// The received side of a video call, from the access units to the screen: a
// 640×480 stream of synthetic bars (encoded once beforehand) fed to a real
// decoder at 20 fps in real time for 10 s, its pictures shown by the call
// screen's RemoteVideoView in a window drawn by Qt Quick's software renderer
// (the renderer of a machine without a GPU, offscreen here). Reported: the
// process CPU per second of video, the main thread's wake-ups (voluntary
// context switches) per second and the pictures shown, against the same
// stream decoded with nobody looking (the decoder alone) in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/remote_video_feed.h"
#include "app/media/video/video_test_support.h"

Q_IMPORT_QML_PLUGIN(Kandro_VideoPlugin)

namespace kandro::media {
namespace {

constexpr int kFps = 20;
constexpr int kSeconds = 10;
constexpr int kStreamFrames = 100;  // fed round and round

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "remote_video_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return new QGuiApplication(argc, argv);
  }();
  return *instance;
}

struct Unit {
  std::vector<uint8_t> bytes;
  bool keyframe = false;
};

const std::vector<Unit>& stream() {
  static const std::vector<Unit> units = [] {
    std::vector<Unit> out;
    H264Encoder encoder(VideoConfig{640, 480, kFps, 30.0, 450000});
    encoder.onEncodedFrame = [&out](std::vector<uint8_t> b, bool key, int64_t) {
      out.push_back({std::move(b), key});
    };
    for (int i = 0; i < kStreamFrames; ++i) {
      encoder.encode(
          std::make_shared<I420Frame>(testing::syntheticFrame(640, 480, static_cast<uint32_t>(i))),
          i * 50000);
    }
    encoder.waitIdle();
    return out;
  }();
  return units;
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long mainThreadWakeups() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

struct Figures {
  double cpuPerSecond = 0;
  double mainWakeupsPerSecond = 0;
};

// Feeds the stream to `decoder` in real time for kSeconds while the main
// thread runs its event loop.
Figures play(H264Decoder& decoder) {
  const auto& units = stream();
  std::atomic<bool> done{false};
  const double cpu0 = processCpuSeconds();
  const long wake0 = mainThreadWakeups();
  const auto start = std::chrono::steady_clock::now();
  std::thread feeder([&] {
    for (int i = 0; i < kFps * kSeconds; ++i) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 / kFps) * i);
      const Unit& u = units[static_cast<size_t>(i % kStreamFrames)];
      decoder.decode(u.bytes, u.keyframe, static_cast<uint32_t>(i * 1000 / kFps));
    }
    decoder.waitIdle();
    done = true;
  });
  QTimer poll;
  QEventLoop loop;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start(250);
  loop.exec();
  feeder.join();
  QCoreApplication::processEvents();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {(processCpuSeconds() - cpu0) / seconds,
          static_cast<double>(mainThreadWakeups() - wake0) / seconds};
}

constexpr char kScreen[] = R"(
import QtQuick
import QtQuick.Window
import Kandro.Video
Window {
    width: 640
    height: 480
    visible: true
    RemoteVideoView {
        objectName: "remote"
        anchors.fill: parent
    }
}
)";

void BM_RemoteVideoToScreen(benchmark::State& state) {
  app();
  for (auto _ : state) {
    // The baseline: the decoder alone, its pictures let go at once.
    Figures alone;
    {
      H264Decoder decoder;
      decoder.setOnDecodedFrame([](std::shared_ptr<const I420Frame>, uint32_t) {});
      alone = play(decoder);
      decoder.invalidate();
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScreen);
    if (engine.rootObjects().isEmpty()) {
      state.SkipWithError("the screen did not load");
      return;
    }
    auto* remote = engine.rootObjects().first()->findChild<QQuickItem*>("remote");
    auto* handle = new VideoDecoderHandle(std::make_shared<H264Decoder>(), &engine);
    remote->setProperty("decoder", QVariant::fromValue(handle));
    const Figures shown = play(*handle->decoder());
    handle->decoder()->invalidate();

    state.counters["decode_only_cpu"] = alone.cpuPerSecond;
    state.counters["to_screen_cpu"] = shown.cpuPerSecond;
    state.counters["screen_part_cpu"] = shown.cpuPerSecond - alone.cpuPerSecond;
    state.counters["decode_only_main_wakeups_per_s"] = alone.mainWakeupsPerSecond;
    state.counters["to_screen_main_wakeups_per_s"] = shown.mainWakeupsPerSecond;
    state.counters["frames_shown_per_s"] = remote->property("framesShown").toDouble() / kSeconds;
  }
}
BENCHMARK(BM_RemoteVideoToScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kandro::media
