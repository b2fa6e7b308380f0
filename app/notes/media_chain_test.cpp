#include "app/notes/media_chain.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/client/app_notifications.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/prep/media_folders.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {
namespace {

using store::UIChatMessage;

UIChatMessage mediaRow(std::string fileId, std::string type, std::optional<std::string> path,
                       bool outgoing = false) {
  UIChatMessage row;
  UIChatMessage::MediaInfo info;
  info.fileId = std::move(fileId);
  info.type = std::move(type);
  info.localPath = std::move(path);
  info.isOutgoing = outgoing;
  info.unheard = !outgoing;
  row.kind = UIChatMessage::Media{info};
  return row;
}

UIChatMessage textRow() {
  UIChatMessage row;
  row.kind = UIChatMessage::Text{"alice", "hello"};
  return row;
}

class MediaChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"a.ogg", "d.ogg", "v.mp4"}) {
      QFile f(dir_.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
  }
  std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

  // Only the files made in SetUp exist.
  ResolveMediaPath resolve_ =
      [](const std::optional<std::string>& p) -> std::optional<std::string> {
    if (p && QFile::exists(QString::fromStdString(*p))) return p;
    return std::nullopt;
  };
  QTemporaryDir dir_;
};

TEST_F(MediaChainTest, NextIsTheFirstLaterNoteWithItsFile) {
  const std::vector<UIChatMessage> rows = {
      mediaRow("a", "voice", path("a.ogg")),
      textRow(),
      mediaRow("photo", "photo", path("d.ogg")),
      mediaRow("b", "video_note", std::nullopt),
      mediaRow("c", "voice", path("gone.ogg")),
      mediaRow("d", "voice", path("d.ogg"), /*outgoing=*/true),
      mediaRow("v", "video_note", path("v.mp4")),
  };
  struct Case {
    const char* finished;
    std::optional<std::string> next;
  };
  const std::array cases = {
      Case{"a", "d"},  // passes the photo, the missing download and the lost file
      Case{"b", "d"},
      Case{"d", "v"},  // a video note follows a voice note
      Case{"v", std::nullopt},
      Case{"photo", std::nullopt},  // not a note of the chain
      Case{"unknown", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finished);
    const auto step = nextInChain(rows, c.finished, resolve_);
    ASSERT_EQ(step.has_value(), c.next.has_value());
    if (step) {
      EXPECT_EQ(step->info.fileId, *c.next);
    }
  }
}

TEST_F(MediaChainTest, StaleStoredPathsAreFoundUnderTheCurrentMediaFolder) {
  const QString voiceDir = media::mediaDirectory(QStringLiteral("voice"));
  QFile moved(voiceDir + QStringLiteral("/moved.ogg"));
  ASSERT_TRUE(moved.open(QIODevice::WriteOnly));
  moved.close();
  const std::vector<UIChatMessage> rows = {
      mediaRow("a", "voice", path("a.ogg")),
      mediaRow("m", "voice", "/home/olduser/.local/share/kandro/Media/voice/moved.ogg"),
  };
  const auto step = nextInChain(rows, "a", defaultResolveMediaPath());
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(step->info.fileId, "m");
  EXPECT_EQ(QFileInfo(QString::fromStdString(step->path)).canonicalFilePath(),
            QFileInfo(moved).canonicalFilePath());
}

TEST_F(MediaChainTest, ContinuingPlaysAVoiceNoteOrAsksForAVideoNote) {
  ASSERT_TRUE(testing::recordNote(path("a.ogg"), testing::tone(300, 9600)));
  ASSERT_TRUE(testing::recordNote(path("d.ogg"), testing::tone(500, 9600)));
  media::testing::HandSpeaker speaker;
  app::AppNotifications bus;
  VoicePlayer player({&speaker, nullptr, dir_.filePath("cache"), &bus});
  MediaChain chain;
  QSignalSpy played(&bus, &app::AppNotifications::mediaPlayed);
  QSignalSpy loaded(&player, &VoicePlayer::loaded);
  const std::vector<UIChatMessage> rows = {
      mediaRow("a", "voice", path("a.ogg")),
      mediaRow("d", "voice", path("d.ogg")),
      mediaRow("v", "video_note", path("v.mp4")),
  };

  // A received voice note is announced, then played from its file.
  continueChain(rows, "x-not-in-chat", player, chain, resolve_);
  EXPECT_EQ(player.fileId(), "");
  continueChain(rows, "a", player, chain, resolve_);
  ASSERT_TRUE(loaded.wait(5000));
  QCoreApplication::processEvents();
  ASSERT_EQ(played.size(), 1);
  EXPECT_EQ(played.at(0).at(0).toString(), "d");
  EXPECT_EQ(player.fileId(), "d");
  EXPECT_TRUE(player.isPlaying());

  // While a note plays the chain waits.
  continueChain(rows, "d", player, chain, resolve_);
  EXPECT_EQ(chain.playRequest(), "");
  player.pause();
  continueChain(rows, "d", player, chain, resolve_);
  EXPECT_EQ(chain.playRequest(), "v");
  EXPECT_EQ(played.size(), 1);
}

TEST(MediaChainStateTest, CountsRecordingsAndRemembersHeardNotes) {
  MediaChain chain;
  QSignalSpy recordings(&chain, &MediaChain::recordingsChanged);
  QSignalSpy heard(&chain, &MediaChain::heardChanged);
  chain.countRecording();
  chain.countRecording();
  EXPECT_EQ(chain.recordings(), 2);
  EXPECT_EQ(recordings.size(), 2);
  EXPECT_FALSE(chain.heard("a"));
  chain.markHeard("a");
  chain.markHeard("a");
  EXPECT_TRUE(chain.heard("a"));
  EXPECT_EQ(heard.size(), 1);
}

}  // namespace
}  // namespace kandro::notes
