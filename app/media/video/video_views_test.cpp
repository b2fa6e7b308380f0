// Qt Quick Test entry for the video views. `SyntheticCallVideo` stands for a
// call's received video: it encodes synthetic frames (moving bars with the
// frame counter burned in) with the real encoder and feeds the access units
// to a real decoder whose pictures the view shows.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest>

#include "app/media/video/h264_encoder.h"
#include "app/media/video/remote_video_feed.h"
#include "app/media/video/video_test_support.h"

Q_IMPORT_QML_PLUGIN(Kandro_VideoPlugin)

namespace {

using namespace kandro::media;

class SyntheticCallVideo : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::media::VideoDecoderHandle* decoder READ decoder CONSTANT)
  Q_PROPERTY(int width MEMBER width_)
  Q_PROPERTY(int height MEMBER height_)
  // Where to save a picture of the scene (KANDRO_VIDEO_SCREENSHOT); empty: none.
  Q_PROPERTY(QString screenshotPath READ screenshotPath CONSTANT)

 public:
  SyntheticCallVideo() : decoder_(new VideoDecoderHandle(std::make_shared<H264Decoder>(), this)) {}
  ~SyntheticCallVideo() override { decoder_->decoder()->invalidate(); }

  VideoDecoderHandle* decoder() const { return decoder_; }
  QString screenshotPath() const { return qEnvironmentVariable("KANDRO_VIDEO_SCREENSHOT"); }

  // Encodes and sends frames `first` … `first + count − 1`, then waits until
  // the decoder has handed every picture on.
  Q_INVOKABLE void play(int first, int count) {
    H264Encoder encoder(VideoConfig{width_, height_, 20, 30.0, 450000});
    std::vector<std::pair<std::vector<uint8_t>, bool>> units;
    encoder.onEncodedFrame = [&units](std::vector<uint8_t> b, bool key, int64_t) {
      units.emplace_back(std::move(b), key);
    };
    for (int i = first; i < first + count; ++i) {
      encoder.encode(std::make_shared<I420Frame>(
                         testing::syntheticFrame(width_, height_, static_cast<uint32_t>(i))),
                     i * 50000);
    }
    encoder.waitIdle();
    for (size_t k = 0; k < units.size(); ++k) {
      decoder_->decoder()->decode(std::move(units[k].first), units[k].second,
                                  static_cast<uint32_t>((first + k) * 50));
    }
    decoder_->decoder()->waitIdle();
  }

 private:
  VideoDecoderHandle* decoder_;
  int width_ = 640;
  int height_ = 480;
};

class VideoViewsSetup : public QObject {
  Q_OBJECT
 public slots:
  // The program runs once more under Qt Quick's software renderer, chosen as
  // the app chooses it.
  void applicationAvailable() {
    if (qEnvironmentVariable("QT_QUICK_BACKEND") == QStringLiteral("software")) {
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterType<SyntheticCallVideo>("KandroVideoTest", 1, 0, "SyntheticCallVideo");
  }
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(media_video_views, VideoViewsSetup)

#include "video_views_test.moc"
