#include "app/media/view/clip_player.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>

#include "app/client/app_notifications.h"
#include "app/client/qml_services.h"
#include "app/media/prep/power_saver.h"
#include "app/media/prep/video_test_support.h"
#include "app/media/view/clip_frames_loader.h"
#include "app/media/view/clip_presenter.h"
#include "app/media/view/media_view_services.h"

namespace kandro::media {
namespace {

// The grey of a shown picture away from its black corner.
int greyOf(const QImage& picture) {
  return qGray(picture.pixel(picture.width() - 3, picture.height() - 3));
}

class ClipPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("loop.mp4");
    // Ten frames a second for one second, each its own grey.
    ASSERT_TRUE(testing::writeTestVideo(path, {.size = {64, 36}, .seconds = 1.0, .frameRate = 10}));
    frames = loadClipFrames(path, cache);
    ASSERT_NE(frames, nullptr);
  }
  QTemporaryDir dir;
  QString path;
  ClipFrameCache cache;
  std::shared_ptr<const ClipFrames> frames;
};

TEST_F(ClipPlayback, FramesShowInTimeAndThePassAfterTheLastStartsWithTheFirst) {
  std::vector<int> greys;
  bool lowPower = false;
  ClipPresenter presenter([&](const QImage& p) { greys.push_back(greyOf(p)); },
                          [&] { return lowPower; });
  ASSERT_TRUE(presenter.start(frames, false, 5'000'000));
  struct Step {
    std::int64_t hostUs;
    int frame;
  };
  // Host times from the start at 5 s; the clip's frame on screen at each.
  const std::array<Step, 5> steps{{
      {5'000'000, 0},
      {5'150'000, 1},
      {5'950'000, 9},
      {6'020'000, 0},  // the second pass, no gap
      {6'330'000, 3},
  }};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.hostUs);
    greys.clear();
    presenter.tick(step.hostUs);
    ASSERT_FALSE(greys.empty());
    EXPECT_NEAR(greys.back(), testing::greyOfFrame(step.frame), 10);
  }

  // Hidden: the frame stays and time stands; shown again: the first frame.
  presenter.loop().setActive(false);
  greys.clear();
  presenter.tick(8'000'000);
  EXPECT_TRUE(greys.empty());
  presenter.loop().setActive(true);
  presenter.tick(8'000'000);
  ASSERT_FALSE(greys.empty());
  EXPECT_NEAR(greys.back(), testing::greyOfFrame(0), 10);
  presenter.tick(8'210'000);
  EXPECT_NEAR(greys.back(), testing::greyOfFrame(2), 10);
}

TEST_F(ClipPlayback, LowPowerShowsTheFirstFrameStill) {
  std::vector<int> greys;
  ClipPresenter presenter([&](const QImage& p) { greys.push_back(greyOf(p)); },
                          [] { return true; });
  ASSERT_TRUE(presenter.start(frames, false, 0));
  EXPECT_EQ(presenter.loop().state(), ClipLoop::State::still);
  ASSERT_EQ(greys.size(), 1u);
  EXPECT_NEAR(greys.back(), testing::greyOfFrame(0), 10);
  presenter.tick(500'000);
  EXPECT_EQ(greys.size(), 1u) << "nothing more is shown";
}

TEST_F(ClipPlayback, PlayerFeedsItsSinkFromItsOwnThread) {
  QVideoSink sink;
  QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
  {
    ClipPlayer player;
    player.setVideoSink(&sink);
    player.setPath(path);
    player.setAlways(true);
    player.componentComplete();
    ASSERT_TRUE(frames.wait(10000));
    EXPECT_EQ(sink.videoFrame().size(), QSize(64, 36));
    // A later path changes nothing.
    player.setPath(dir.filePath("other.mp4"));
    ASSERT_TRUE(frames.wait(10000));
  }
  // Destroyed: its worker is joined and no frame comes after.
  const int count = frames.count();
  QCoreApplication::processEvents();
  EXPECT_EQ(frames.count(), count);
}

// A player a view declares reads its clip through the cache of its engine's
// media services, so that a second view of the path finds it there.
TEST_F(ClipPlayback, AViewsPlayersShareTheCacheOfTheEnginesServices) {
  ClipFrameCache shared;
  PowerSaver saver;
  app::AppNotifications bus;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  app::giveServices(engine, std::make_unique<MediaViewServices>(shared, saver, bus));
  QVideoSink sink;
  QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
  QQmlComponent component(&engine);
  component.setData(
      "import QtQml\nimport Kandro.MediaView\n"
      "ClipPlayer { frameCache: MediaViewServices.clipFrames; always: true }",
      QUrl());
  std::unique_ptr<QObject> player(component.createWithInitialProperties(
      {{QStringLiteral("videoSink"), QVariant::fromValue(&sink)}, {QStringLiteral("path"), path}}));
  ASSERT_TRUE(player) << component.errorString().toStdString();
  ASSERT_TRUE(frames.wait(10000));
  EXPECT_NE(shared.find(path), nullptr);
}

}  // namespace
}  // namespace kandro::media
