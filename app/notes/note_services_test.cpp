#include "app/notes/note_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/client/app_notifications.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/notes_test_support.h"
#include "app/store/store_test_support.h"

namespace kandro::notes {
namespace {

using store::KandroChatMessage;

class NoteServicesTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(home_.isValid());
    NoteServices::Deps deps;
    auto speaker = std::make_unique<media::testing::HandSpeaker>();
    speaker_ = speaker.get();
    deps.output = std::move(speaker);
    deps.storage = &s();
    deps.cacheFolder = home_.filePath("cache");
    deps.notices = &bus_;
    services_ = std::make_unique<NoteServices>(std::move(deps));
    chat_ = s().chats().ensureChat("bob");
    ASSERT_TRUE(chat_);
  }

  store::MessagePtr mediaRow(const std::string& fileId, const std::string& type,
                             std::optional<store::Bytes> thumb) {
    auto m = addMessage(*chat_, fileId, 10, KandroChatMessage::MessageKind::media);
    m->setFileId(fileId);
    m->setMediaType(type);
    m->setMediaThumb(std::move(thumb));
    s().saveChanges();
    return m;
  }

  QTemporaryDir home_;
  app::AppNotifications bus_;
  media::testing::HandSpeaker* speaker_ = nullptr;  // owned by services_
  std::unique_ptr<NoteServices> services_;
  store::ChatPtr chat_;
};

TEST_F(NoteServicesTest, LevelsAreKeptOnlyWithVoiceRowsThatHaveNone) {
  const store::Bytes old(64, 9);
  auto bare = mediaRow("n1", "voice", std::nullopt);
  auto emptyThumb = mediaRow("n1", "voice", store::Bytes{});
  auto photo = mediaRow("n1", "photo", std::nullopt);
  auto kept = mediaRow("n2", "voice", old);
  const QByteArray levels(64, 40);
  const store::Bytes expected(levels.begin(), levels.end());

  std::vector<store::StoreChange> updated;
  const std::uint64_t listening = s().announcements().listen(
      [&updated](const store::StoreChange& change) { updated.push_back(change); });
  EXPECT_TRUE(services_->keepLevels("n1", levels));
  EXPECT_EQ(bare->mediaThumb(), expected);
  EXPECT_EQ(emptyThumb->mediaThumb(), expected);
  EXPECT_EQ(photo->mediaThumb(), std::nullopt);
  ASSERT_EQ(updated.size(), 1u);
  ASSERT_EQ(updated.front().chats.size(), 1u);
  EXPECT_EQ(updated.front().chats.at(chat_->id()).updated,
            (std::set<store::Uuid>{bare->id(), emptyThumb->id()}));

  // Levels already there stay; nothing to change is no save and no update.
  EXPECT_FALSE(services_->keepLevels("n1", QByteArray(64, 1)));
  EXPECT_EQ(bare->mediaThumb(), expected);
  EXPECT_FALSE(services_->keepLevels("n2", levels));
  EXPECT_EQ(kept->mediaThumb(), old);
  EXPECT_FALSE(services_->keepLevels("missing", levels));
  EXPECT_FALSE(services_->keepLevels("", levels));
  EXPECT_FALSE(services_->keepLevels("n1", QByteArray()));
  EXPECT_EQ(updated.size(), 1u);
  s().announcements().stopListening(listening);

  // They are saved: a fresh look at the store sees them.
  reopen();
  const auto rows = s().files().mediaMessages(std::string("n1"));
  ASSERT_EQ(rows.size(), 3u);
  int withLevels = 0;
  for (const auto& m : rows) withLevels += m->mediaThumb() == expected ? 1 : 0;
  EXPECT_EQ(withLevels, 2);
}

TEST_F(NoteServicesTest, APlayedNoteIsHeardAndItsFirstDecodeKeepsItsLevels) {
  auto row = mediaRow("n3", "voice", std::nullopt);
  const QString path = home_.filePath("n3.ogg");
  ASSERT_TRUE(testing::recordNote(path.toStdString(), testing::tone(440, 48000)));

  QSignalSpy loaded(services_->player(), &VoicePlayer::loaded);
  services_->player()->toggle("n3", path);
  ASSERT_TRUE(loaded.wait(5000));
  ASSERT_TRUE(row->mediaThumb());
  EXPECT_EQ(row->mediaThumb()->size(), 64u);

  EXPECT_FALSE(services_->chain()->heard("n3"));
  emit bus_.mediaPlayed("n3");
  EXPECT_TRUE(services_->chain()->heard("n3"));
  services_->player()->stop();
}

}  // namespace
}  // namespace kandro::notes
