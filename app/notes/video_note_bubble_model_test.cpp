#include "app/notes/video_note_bubble_model.h"

#include <array>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/app_notifications.h"
#include "app/notes/hand_video_note_media.h"

namespace kandro::notes {
namespace {

using testing::HandMedia;

class VideoNoteBubbleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("note.mp4");
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mp4");
  }
  std::unique_ptr<VideoNotePlayback> makePlayback() {
    VideoNotePlayback::Deps deps;
    deps.makeMedia = [this](const QString& path) {
      auto m = std::make_unique<HandMedia>(path);
      media_ = m.get();
      return m;
    };
    return std::make_unique<VideoNotePlayback>(std::move(deps));
  }
  // A bubble of note "n1" over `playback`, the chain and the focus.
  std::unique_ptr<VideoNoteBubbleModel> makeBubble(VideoNotePlayback& playback) {
    auto b = std::make_unique<VideoNoteBubbleModel>(bus_);
    b->setPlayback(&playback);
    b->setChain(&chain_);
    b->setFocus(&focus_);
    b->setProperty("fileId", "n1");
    b->setProperty("durationMs", 1000);
    return b;
  }
  // Lets the notifications posted so far arrive.
  static void settle() { QCoreApplication::processEvents(); }

  QTemporaryDir dir_;
  QString file_;
  HandMedia* media_ = nullptr;
  app::AppNotifications bus_;
  MediaChain chain_;
  VideoNoteFocus focus_{bus_};
};

TEST_F(VideoNoteBubbleModelTest, AClickDoesWhatTheNotesStateAllows) {
  struct Case {
    const char* name;
    bool withFile;
    bool outgoing;
    bool uploadFailed;
    bool expired;
    double transfer;
    bool plays;
    bool announced;
    int downloads;
    int retries;
  };
  const std::array cases = {
      Case{"a transfer ignores clicks, a failed upload too", true, true, true, false, 0.4, false,
           false, 0, 0},
      Case{"a failed upload retries although the file is there", true, true, true, false, -1, false,
           false, 0, 1},
      Case{"a received note plays and is announced", true, false, false, false, -1, true, true, 0,
           0},
      Case{"an own note plays unannounced", true, true, false, false, -1, true, false, 0, 0},
      Case{"a note not on disk is fetched", false, false, false, false, -1, false, false, 1, 0},
      Case{"an expired note does nothing", false, false, false, true, -1, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto playback = makePlayback();
    auto bubble = makeBubble(*playback);
    bubble->setProperty("localPath", c.withFile ? file_ : QString());
    bubble->setProperty("outgoing", c.outgoing);
    bubble->setProperty("uploadFailed", c.uploadFailed);
    bubble->setProperty("expired", c.expired);
    bubble->setProperty("transferProgress", c.transfer);
    QSignalSpy played(&bus_, &app::AppNotifications::mediaPlayed);
    QSignalSpy downloads(bubble.get(), &VideoNoteBubbleModel::downloadRequested);
    QSignalSpy retries(bubble.get(), &VideoNoteBubbleModel::retryRequested);
    bubble->tap();
    settle();
    EXPECT_EQ(playback->isPlaying(), c.plays);
    EXPECT_EQ(played.count(), c.announced ? 1 : 0);
    EXPECT_EQ(downloads.count(), c.downloads);
    EXPECT_EQ(retries.count(), c.retries);
    if (c.plays) {
      EXPECT_EQ(media_->path, file_);
      EXPECT_EQ(bubble->icon(), QString());
      EXPECT_FALSE(bubble->showsDuration());
    }
  }
}

TEST_F(VideoNoteBubbleModelTest, TheEndIsAnnouncedAndARecordingSilencesTheNote) {
  auto playback = makePlayback();
  auto bubble = makeBubble(*playback);
  bubble->setProperty("localPath", file_);
  QSignalSpy finished(&bus_, &app::AppNotifications::mediaFinished);
  bubble->tap();
  ASSERT_TRUE(playback->isPlaying());
  media_->end();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 1000));
  EXPECT_EQ(finished.at(0).at(0).toString(), "n1");
  EXPECT_EQ(bubble->icon(), "play.fill");

  bubble->tap();
  ASSERT_TRUE(playback->isPlaying());
  chain_.countRecording();
  EXPECT_FALSE(playback->hasPlayer());
}

TEST_F(VideoNoteBubbleModelTest, TheChainsRequestIsTakenByTheNoteItNames) {
  auto playback = makePlayback();
  auto bubble = makeBubble(*playback);
  auto otherPlayback = makePlayback();
  auto away = makeBubble(*otherPlayback);
  away->setProperty("fileId", "n2");  // not on disk
  bubble->setProperty("localPath", file_);

  chain_.setPlayRequest("n2");
  EXPECT_EQ(chain_.playRequest(), QString());
  EXPECT_FALSE(otherPlayback->hasPlayer());
  chain_.setPlayRequest("elsewhere");
  EXPECT_EQ(chain_.playRequest(), "elsewhere");
  chain_.setPlayRequest("n1");
  EXPECT_EQ(chain_.playRequest(), QString());
  EXPECT_TRUE(playback->isPlaying());
  chain_.setPlayRequest("n1");  // while it plays: taken, nothing changes
  EXPECT_EQ(chain_.playRequest(), QString());
  EXPECT_TRUE(playback->isPlaying());
}

TEST_F(VideoNoteBubbleModelTest, ADoubleClickEnlargesANoteOnDiskOnly) {
  auto playback = makePlayback();
  auto bubble = makeBubble(*playback);
  bubble->doubleTap();
  EXPECT_EQ(focus_.focusedId(), QString());
  bubble->setProperty("localPath", file_);
  bubble->tap();
  bubble->doubleTap();
  EXPECT_EQ(focus_.focusedId(), "n1");
  EXPECT_EQ(focus_.localPath(), file_);
  EXPECT_TRUE(bubble->focused());
  EXPECT_FALSE(playback->hasPlayer());
  bubble->setFocus(nullptr);
  EXPECT_FALSE(bubble->focused());
}

}  // namespace
}  // namespace kandro::notes
