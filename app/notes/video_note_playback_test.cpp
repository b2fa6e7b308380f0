#include "app/notes/video_note_playback.h"

#include <cmath>

#include <gtest/gtest.h>

#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/hand_video_note_media.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {
namespace {

using testing::HandMedia;

class VideoNotePlaybackTest : public ::testing::Test {
 protected:
  std::unique_ptr<VideoNotePlayback> make() {
    VideoNotePlayback::Deps deps;
    deps.makeMedia = [this](const QString& path) {
      auto m = std::make_unique<HandMedia>(path);
      media_ = m.get();
      ++made_;
      return m;
    };
    deps.callIsIdle = [this] { return callIdle_; };
    deps.voicePlayer = &voice_;
    auto p = std::make_unique<VideoNotePlayback>(std::move(deps));
    p->onEnd = [this] { ++ends_; };
    return p;
  }
  media::testing::HandSpeaker speaker_;
  VoicePlayer voice_{{&speaker_, nullptr, {}}};
  HandMedia* media_ = nullptr;
  int made_ = 0;
  int ends_ = 0;
  bool callIdle_ = true;
};

TEST_F(VideoNotePlaybackTest, ProgressIsTheShareOfAKnownLength) {
  struct Case {
    double length;
    double at;
    double progress;
    double duration;  // what the playback keeps
  };
  const std::array cases = {Case{0, 3, 0, 0},  Case{4, 1, 0.25, 4}, Case{4, 5, 1, 4},
                            Case{-1, 1, 0, 0}, Case{NAN, 1, 0, 0},  Case{INFINITY, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.length << " s at " << c.at);
    auto p = make();
    p->toggle("/notes/a.mp4");
    media_->length = c.length;
    media_->at = c.at;
    p->tick();
    EXPECT_DOUBLE_EQ(p->progress(), c.progress);
    EXPECT_DOUBLE_EQ(p->duration(), c.duration);
  }
}

TEST_F(VideoNotePlaybackTest, ANoteStartsOnlyOutsideACallAndResumesDuringOne) {
  auto p = make();
  callIdle_ = false;  // a call that has ended but is not idle yet
  p->toggle("/notes/a.mp4");
  EXPECT_FALSE(p->hasPlayer());
  EXPECT_EQ(made_, 0);
  callIdle_ = true;
  p->toggle("/notes/a.mp4");
  ASSERT_TRUE(p->hasPlayer());
  EXPECT_TRUE(p->isPlaying());
  callIdle_ = false;
  p->toggle("/notes/b.mp4");  // pauses a, whatever the path
  EXPECT_FALSE(media_->playing);
  p->toggle("/notes/b.mp4");  // resumes a during the call
  EXPECT_TRUE(media_->playing);
  EXPECT_EQ(media_->path, "/notes/a.mp4");
  EXPECT_EQ(made_, 1);
}

TEST_F(VideoNotePlaybackTest, TheEndRewindsAndReportsOnce) {
  auto p = make();
  p->toggle("/notes/a.mp4");
  media_->length = 2;
  media_->at = 2;
  p->tick();
  media_->end();
  EXPECT_EQ(ends_, 1);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->currentTime(), 0.0);
  EXPECT_EQ(p->progress(), 0.0);
  EXPECT_TRUE(p->hasPlayer());
  p->toggle("/notes/a.mp4");
  EXPECT_TRUE(media_->playing);
  EXPECT_EQ(media_->at, 0.0);
  media_->end();
  EXPECT_EQ(ends_, 2);

  p->stop();
  p->stop();
  EXPECT_FALSE(p->hasPlayer());
  EXPECT_EQ(p->duration(), 0.0);
  p->seek(1.5);  // stopped: nothing
  EXPECT_EQ(p->currentTime(), 0.0);
  EXPECT_TRUE(p->onEnd != nullptr);
}

}  // namespace
}  // namespace kandro::notes
