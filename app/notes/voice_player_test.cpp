#include "app/notes/voice_player.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/client/app_notifications.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/voice_cache.h"

namespace kandro::notes {
namespace {

using media::testing::HandSpeaker;

class VoicePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    cache_ = dir_.filePath("voice");
  }

  // Records `samples` as the note `id` and returns its decoded samples, the
  // ones the player must play.
  std::vector<float> note(const QString& id, const std::vector<float>& samples) {
    const QString path = ogg(id);
    EXPECT_TRUE(testing::recordNote(path.toStdString(), samples));
    const auto decoded = decodeVoiceToPCM(path, QStringLiteral("reference-") + id, dir_.path());
    EXPECT_TRUE(decoded.has_value());
    return decoded ? readVoiceCache(decoded->cachePath).value_or(std::vector<float>{})
                   : std::vector<float>{};
  }
  QString ogg(const QString& id) const { return dir_.filePath(id + QStringLiteral(".ogg")); }

  std::unique_ptr<VoicePlayer> makePlayer() {
    return std::make_unique<VoicePlayer>(
        VoicePlayer::Deps{&speaker_, [this] { return callIdle_; }, cache_, &bus_});
  }
  // Toggles `id` and waits until its load has applied.
  void startAndWait(VoicePlayer& player, const QString& id) {
    QSignalSpy loaded(&player, &VoicePlayer::loaded);
    player.toggle(id, ogg(id));
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_EQ(loaded.last().at(0).toString(), id);
  }
  // Plays until the player has reported the end (or `limit` frames).
  std::vector<float> playToEnd(VoicePlayer& player, size_t limit) {
    std::vector<float> out;
    while (player.isPlaying() && out.size() < limit) {
      const auto chunk = speaker_.play(480);
      out.insert(out.end(), chunk.begin(), chunk.end());
      QCoreApplication::processEvents();
    }
    return out;
  }

  QTemporaryDir dir_;
  QString cache_;
  app::AppNotifications bus_;
  HandSpeaker speaker_;
  bool callIdle_ = true;
};

TEST_F(VoicePlayerTest, PauseAndResumeContinueAtTheSameFrame) {
  const std::vector<float> ref = note("a", testing::tone(300, 48000));
  auto player = makePlayer();
  startAndWait(*player, "a");
  EXPECT_TRUE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->duration(), 1.0);

  const auto first = speaker_.play(4800);
  EXPECT_EQ(first, std::vector<float>(ref.begin(), ref.begin() + 4800));
  player->toggle("a", ogg("a"));  // pauses
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(speaker_.play(960), std::vector<float>(960, 0.0f));
  player->toggle("a", ogg("a"));  // resumes
  const auto resumed = speaker_.play(960);
  EXPECT_EQ(resumed, std::vector<float>(ref.begin() + 4800, ref.begin() + 5760));
  player->refreshPosition();
  EXPECT_DOUBLE_EQ(player->position(), 5760.0 / 48000);
  EXPECT_DOUBLE_EQ(player->progress("a"), 5760.0 / 48000);
  EXPECT_EQ(player->progress("other"), 0.0);
}

TEST_F(VoicePlayerTest, EndPostsMediaFinishedOnceAndTheNextToggleStartsOver) {
  const std::vector<float> ref = note("a", testing::tone(300, 9600));
  auto player = makePlayer();
  QSignalSpy finished(&bus_, &app::AppNotifications::mediaFinished);
  startAndWait(*player, "a");
  playToEnd(*player, 48000);
  for (int i = 0; i < 5; ++i) {
    speaker_.play(480);
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toString(), "a");
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->position(), 0.0);
  EXPECT_EQ(player->fileId(), "a");

  // The loaded note plays again from the start, with no load.
  QSignalSpy loaded(player.get(), &VoicePlayer::loaded);
  player->toggle("a", ogg("a"));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin(), ref.begin() + 480));
  EXPECT_EQ(loaded.size(), 0);
}

TEST_F(VoicePlayerTest, CachedNotePlaysWithoutItsOggFileOrAWaveform) {
  const std::vector<float> ref = note("a", testing::tone(300, 9600));
  int waveforms = 0;
  {
    auto player = makePlayer();
    player->onWaveform = [&](const QString& id, const QByteArray& levels) {
      EXPECT_EQ(id, "a");
      EXPECT_EQ(levels.size(), 64);
      ++waveforms;
    };
    startAndWait(*player, "a");
  }
  EXPECT_EQ(waveforms, 1);
  ASSERT_TRUE(QFile::remove(ogg("a")));
  auto player = makePlayer();
  player->onWaveform = [&](const QString&, const QByteArray&) { ++waveforms; };
  startAndWait(*player, "a");
  EXPECT_EQ(waveforms, 1);
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin(), ref.begin() + 480));
}

TEST_F(VoicePlayerTest, DoubleSpeedPlaysInHalfTheTimeAtThePitch) {
  note("tone", testing::tone(440, 48000));
  auto player = makePlayer();
  player->cycleRate();
  player->cycleRate();
  ASSERT_EQ(player->rate(), 2.0f);
  startAndWait(*player, "tone");
  const std::vector<float> out = playToEnd(*player, 96000);
  EXPECT_FALSE(player->isPlaying());
  // Half of 48000 frames, give or take the stretcher's buffering.
  EXPECT_NEAR(static_cast<double>(out.size()), 24000.0, 1500.0);
  const std::vector<float> middle(out.begin() + 4000, out.begin() + 20000);
  EXPECT_NEAR(testing::peakHz(middle, 380, 500), 440, 5);

  player->cycleRate();
  EXPECT_EQ(player->rate(), 1.0f);
}

TEST_F(VoicePlayerTest, NoNoteStartsDuringACallButAPlayingOneStillPauses) {
  note("a", testing::tone(300, 48000));
  auto player = makePlayer();
  callIdle_ = false;
  player->toggle("a", ogg("a"));
  EXPECT_EQ(player->fileId(), "");
  callIdle_ = true;
  startAndWait(*player, "a");
  callIdle_ = false;
  player->toggle("a", ogg("a"));
  EXPECT_FALSE(player->isPlaying());
  player->toggle("a", ogg("a"));
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(VoicePlayerTest, SeekWhilePausedMovesTheResumePoint) {
  const std::vector<float> ref = note("a", testing::tone(300, 48000));
  auto player = makePlayer();
  startAndWait(*player, "a");
  player->pause();
  player->seek("a", 0.5);
  EXPECT_DOUBLE_EQ(player->position(), 0.5);
  player->toggle("a", ogg("a"));
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin() + 24000, ref.begin() + 24480));

  player->seek("a", -3);  // playing: goes on from the first frame
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin(), ref.begin() + 480));
  player->seek("other", 0.5);  // not the current note: nothing
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin() + 480, ref.begin() + 960));

  // Sought to its end while paused, the note starts over on the next toggle.
  player->pause();
  player->seek("a", 1.0);
  EXPECT_DOUBLE_EQ(player->position(), player->duration());
  player->toggle("a", ogg("a"));
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(speaker_.play(480), std::vector<float>(ref.begin(), ref.begin() + 480));
}

TEST_F(VoicePlayerTest, AnotherNoteStopsTheFirstAndDropsItsLateLoad) {
  note("a", testing::tone(300, 48000));
  const std::vector<float> refB = note("b", testing::tone(600, 48000));
  auto player = makePlayer();
  QSignalSpy finished(&bus_, &app::AppNotifications::mediaFinished);
  QSignalSpy loaded(player.get(), &VoicePlayer::loaded);
  player->toggle("a", ogg("a"));
  player->toggle("b", ogg("b"));  // before a's load has applied
  // One decode at a time: a's result is handed back before b's.
  ASSERT_TRUE(loaded.wait(5000));
  QCoreApplication::processEvents();
  ASSERT_EQ(loaded.size(), 1);
  EXPECT_EQ(loaded.at(0).at(0).toString(), "b");
  EXPECT_EQ(player->fileId(), "b");
  EXPECT_EQ(speaker_.play(480), std::vector<float>(refB.begin(), refB.begin() + 480));

  // Toggling a third note stops b without a finished report.
  startAndWait(*player, "a");
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.size(), 0);
  player->stop();
  EXPECT_EQ(player->fileId(), "");
  EXPECT_EQ(player->duration(), 0.0);
  EXPECT_EQ(speaker_.play(480), std::vector<float>(480, 0.0f));
}

}  // namespace
}  // namespace kandro::notes
