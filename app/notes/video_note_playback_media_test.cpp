// The playback over the real media player, on a short H.264 + AAC note.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

#include "app/media/audio/hand_audio_devices.h"
#include "app/media/prep/video_test_support.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/video_note_playback.h"

namespace kandro::notes {
namespace {

class VideoNotePlaybackMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("note.mp4");
    media::testing::TestVideo video;
    video.size = QSize(64, 64);
    video.seconds = 0.6;
    video.frameRate = 30;
    video.withAudio = true;
    ASSERT_TRUE(media::testing::writeTestVideo(path_, video));
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(VideoNotePlaybackMediaTest, ANotePlaysToItsEndIntoTheSurfaceAndPlaysAgain) {
  QVideoSink surface;
  int frames = 0;
  QObject::connect(&surface, &QVideoSink::videoFrameChanged, &surface,
                   [&frames](const QVideoFrame& f) { frames += f.isValid() ? 1 : 0; });
  VideoNotePlayback playback;
  playback.setVideoSink(&surface);
  int ends = 0;
  playback.onEnd = [&ends] { ++ends; };
  double highest = 0;
  QObject::connect(&playback, &VideoNotePlayback::timeChanged, &playback,
                   [&] { highest = std::max(highest, playback.progress()); });

  playback.toggle(path_);
  ASSERT_TRUE(playback.hasPlayer());
  EXPECT_TRUE(playback.isPlaying());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == round; }, 10000));
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_NEAR(playback.duration(), 0.6, 0.05);
    EXPECT_EQ(playback.currentTime(), 0.0);
    EXPECT_EQ(playback.progress(), 0.0);
    EXPECT_GT(highest, 0.5);
    EXPECT_LE(highest, 1.0);
    EXPECT_GT(frames, 0);
    EXPECT_TRUE(playback.hasPlayer());
    // The same note again, from its start.
    highest = 0;
    frames = 0;
    if (round == 1) playback.toggle(QStringLiteral("/elsewhere/other.mp4"));
  }
  playback.stop();
  EXPECT_FALSE(playback.hasPlayer());
  EXPECT_EQ(playback.duration(), 0.0);
}

TEST_F(VideoNotePlaybackMediaTest, TheScreensNoteFollowsTheAppsCallStateAndVoicePlayer) {
  bool callIdle = true;
  NoteServices::Deps deps;
  deps.output = std::make_unique<media::testing::HandSpeaker>();
  deps.callIsIdle = [&callIdle] { return callIdle; };
  deps.cacheFolder = dir_.filePath("cache");
  NoteServices services(std::move(deps));
  const QString voice = dir_.filePath("voice.ogg");
  ASSERT_TRUE(testing::recordNote(voice.toStdString(), testing::tone(440, 48000)));

  VideoNotePlayback playback;
  playback.setNotes(&services);
  services.player()->toggle("v1", voice);
  ASSERT_TRUE(QTest::qWaitFor([&] { return services.player()->isPlaying(); }, 5000));
  callIdle = false;
  playback.toggle(path_);  // during a call: nothing starts
  EXPECT_FALSE(playback.hasPlayer());
  EXPECT_TRUE(services.player()->isPlaying());

  callIdle = true;
  playback.toggle(path_);
  EXPECT_TRUE(playback.isPlaying());
  EXPECT_FALSE(services.player()->isPlaying());
  playback.stop();
}

}  // namespace
}  // namespace kandro::notes
