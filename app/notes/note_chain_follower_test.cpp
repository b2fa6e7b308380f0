#include "app/notes/note_chain_follower.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/app_notifications.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/notes_test_support.h"

namespace kandro::notes {
namespace {

constexpr int kMessageRole = Qt::UserRole + 2;

// The open chat's rows as the message list model gives them: one row map
// under the role "message".
class ChatRows : public QStandardItemModel {
 public:
  ChatRows() { setItemRoleNames({{kMessageRole, "message"}}); }
  void add(const QVariantMap& map) {
    auto* item = new QStandardItem;
    item->setData(map, kMessageRole);
    appendRow(item);
  }
};

QVariantMap mediaRow(const QString& fileId, const QString& type, const QString& localPath,
                     bool outgoing = false) {
  return {{"kind", "media"},
          {"fileId", fileId},
          {"mediaType", type},
          {"localPath", localPath},
          {"isOutgoing", outgoing},
          {"sender", "bob"},
          {"durationMs", qlonglong(200)}};
}

class NoteChainFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    NoteServices::Deps deps;
    auto speaker = std::make_unique<media::testing::HandSpeaker>();
    speaker_ = speaker.get();
    deps.output = std::move(speaker);
    deps.cacheFolder = home_.filePath("cache");
    // The player announces the end of a note on the services' bus.
    deps.notices = &bus_;
    services_ = std::make_unique<NoteServices>(std::move(deps));
  }

  QString note(const QString& id) {
    const QString path = home_.filePath(id + ".ogg");
    EXPECT_TRUE(testing::recordNote(path.toStdString(), testing::tone(440, 9600)));
    return path;
  }

  // Plays the current note to its end and lets the reports arrive.
  void playOut() {
    for (int i = 0; i < 40; ++i) {
      speaker_->play(480);
      QCoreApplication::processEvents();
    }
  }

  bool waitPlaying(const QString& fileId) {
    return QTest::qWaitFor(
        [&] { return services_->player()->isPlaying() && services_->player()->fileId() == fileId; },
        5000);
  }

  QTemporaryDir home_;
  app::AppNotifications bus_;
  media::testing::HandSpeaker* speaker_ = nullptr;  // owned by services_
  std::unique_ptr<NoteServices> services_;
};

TEST_F(NoteChainFollowerTest, TheEndOfANotePlaysTheNextDownloadedNoteOfTheChat) {
  ChatRows rows;
  rows.add(mediaRow("a", "voice", note("a")));
  rows.add({{"kind", "text"}, {"body", "hi"}});
  rows.add(mediaRow("p", "photo", note("p")));
  rows.add(mediaRow("b", "voice", ""));                          // not downloaded
  rows.add(mediaRow("c", "voice", home_.filePath("gone.ogg")));  // its file is gone
  rows.add(mediaRow("d", "voice", note("d")));
  NoteChainFollower follower;
  follower.setNotes(services_.get());
  follower.setRows(&rows);

  QSignalSpy played(&bus_, &app::AppNotifications::mediaPlayed);
  services_->player()->toggle("a",
                              rows.item(0)->data(kMessageRole).toMap()["localPath"].toString());
  ASSERT_TRUE(waitPlaying("a"));
  playOut();
  ASSERT_TRUE(waitPlaying("d"));
  // The received note the chain started is announced as played.
  ASSERT_EQ(played.size(), 1);
  EXPECT_EQ(played.at(0).at(0).toString(), "d");

  // After the chat's last note the chain ends.
  playOut();
  EXPECT_FALSE(services_->player()->isPlaying());
  EXPECT_EQ(services_->player()->fileId(), "d");
}

TEST_F(NoteChainFollowerTest, NothingContinuesWithoutRowsServicesOrTheFinishedNote) {
  ChatRows rows;
  rows.add(mediaRow("a", "voice", note("a")));
  rows.add(mediaRow("b", "voice", note("b"), true));
  struct Case {
    const char* name;
    bool withNotes;
    bool withRows;
    const char* finished;
  };
  for (const Case& c :
       {Case{"no services", false, true, "a"}, Case{"no rows", true, false, "a"},
        Case{"another chat's note", true, true, "x"}, Case{"the last note", true, true, "b"}}) {
    SCOPED_TRACE(c.name);
    NoteChainFollower follower;
    if (c.withNotes) follower.setNotes(services_.get());
    if (c.withRows) follower.setRows(&rows);
    emit bus_.mediaFinished(c.finished);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(services_->player()->fileId().isEmpty());
  }
}

TEST(ChainRowsTest, RowMapsBecomeMediaRowsInListOrder) {
  const std::vector<store::UIChatMessage> rows =
      chainRowsOf({mediaRow("a", "voice", "/m/a.ogg", true),
                   {{"kind", "text"}},
                   mediaRow("v", "video_note", "")});
  ASSERT_EQ(rows.size(), 2u);
  const auto& a = std::get<store::UIChatMessage::Media>(rows[0].kind).info;
  EXPECT_EQ(a.fileId, "a");
  EXPECT_EQ(a.type, "voice");
  EXPECT_EQ(a.localPath, std::optional<std::string>("/m/a.ogg"));
  EXPECT_TRUE(a.isOutgoing);
  EXPECT_EQ(a.durationMs, std::optional<std::int64_t>(200));
  const auto& v = std::get<store::UIChatMessage::Media>(rows[1].kind).info;
  EXPECT_EQ(v.type, "video_note");
  EXPECT_FALSE(v.localPath) << "an empty path is no file";
}

}  // namespace
}  // namespace kandro::notes
