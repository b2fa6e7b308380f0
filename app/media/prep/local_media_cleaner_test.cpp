// Clearing and pruning local media and downloaded files over an in-memory
// store and real folders inside the test's private home.
#include "app/media/prep/local_media_cleaner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"
#include "app/store/store_changes_test_support.h"

namespace kandro::media {
namespace {

using store::KandroChatMessage;
using Kind = KandroChatMessage::MessageKind;
using FileState = KandroChatMessage::FileState;

constexpr double kDay = 86400.0;
const store::Date kNow = store::dateFromSeconds(1'800'000'000.0);

QString writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("bytes");
  return path;
}

class LocalMediaCleanerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(mediaRootFolder()).removeRecursively();
    QDir(downloadsFolder()).removeRecursively();
    app::openUserSettings()->clear();
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok());
    storage_.configure(*ctx);
    bob_ = storage_.chats().ensureChat("bob");
    carol_ = storage_.chats().ensureChat("carol");
  }

  // A message of `chat` with a local file at `path`, `ageDays` old.
  store::MessagePtr add(const store::ChatPtr& chat, Kind kind,
                        const std::optional<std::string>& type, const QString& path,
                        const std::string& fileId, FileState state = FileState::done,
                        double ageDays = 1) {
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), kind, "bob", false, state,
                                     kNow - store::Seconds(ageDays * kDay));
    m->setMediaType(type);
    m->setFilePath(writeFile(path).toStdString());
    if (!fileId.empty()) m->setFileId(fileId);
    storage_.context().insert(m);
    return m;
  }
  QString media(const char* kind, const char* name) {
    return mediaRootFolder() + "/" + kind + "/" + name;
  }
  static bool cleared(const store::MessagePtr& m) {
    return !m->filePath() && m->fileState() == FileState::done;
  }

  store::StorageService storage_;
  store::ChatPtr bob_, carol_;
  std::set<std::string> inTransfer_;
  LocalMediaCleaner cleaner_{storage_, [this] { return inTransfer_; }};
};

TEST_F(LocalMediaCleanerTest, ExpiryFollowsTheKeepDaysSetting) {
  struct Case {
    const char* name;
    std::optional<int> keepDays;  // none: not stored
    double ageSeconds;
    bool expired;
  };
  const Case cases[] = {
      {"a week and a second", 7, 7 * kDay + 1, true},
      {"exactly a week", 7, 7 * kDay, false},
      {"six days", 7, 6 * kDay, false},
      {"forever", 0, 4000 * kDay, false},
      {"below zero counts as forever", -2, 4000 * kDay, false},
      {"absent: three months", std::nullopt, 89 * kDay, false},
      {"absent: past three months", std::nullopt, 91 * kDay, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.keepDays) {
      app::openUserSettings()->setValue("mediaKeepDays", *c.keepDays);
    } else {
      app::openUserSettings()->remove("mediaKeepDays");
    }
    auto m = KandroChatMessage::make(store::Uuid::random(), bob_->id(), Kind::media, "bob", false,
                                     FileState::done, kNow - store::Seconds(c.ageSeconds));
    EXPECT_EQ(isMediaExpired(*m, kNow), c.expired);
  }
}

TEST_F(LocalMediaCleanerTest, PruneRemovesOnlyExpiredFilesAtRest) {
  app::openUserSettings()->setValue("mediaKeepDays", 7);
  auto old =
      add(bob_, Kind::media, "photo", media("photo", "old.jpg"), "f-old", FileState::done, 8);
  auto fresh =
      add(bob_, Kind::media, "photo", media("photo", "new.jpg"), "f-new", FileState::done, 2);
  auto loading =
      add(carol_, Kind::media, "video", media("video", "l.mp4"), "f-l", FileState::downloading, 30);
  auto noId = add(carol_, Kind::media, "voice", media("voice", "n.ogg"), "", FileState::done, 30);
  inTransfer_ = {"f-sending"};
  auto sending =
      add(carol_, Kind::media, "photo", media("photo", "s.jpg"), "f-sending", FileState::done, 30);
  storage_.saveChanges();
  store::testing::AnnouncedChats updated(storage_);

  cleaner_.removeLocalMedia([](const KandroChatMessage& m) { return isMediaExpired(m, kNow); });

  EXPECT_TRUE(cleared(old));
  EXPECT_FALSE(QFileInfo::exists(media("photo", "old.jpg")));
  for (const auto& kept : {fresh, loading, noId, sending}) {
    ASSERT_TRUE(kept->filePath());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*kept->filePath())));
  }
  // Only Bob's chat changed; the messages themselves stay.
  ASSERT_EQ(updated.count(), 1);
  EXPECT_EQ(updated.at(0), bob_->id().toString());
  EXPECT_EQ(storage_.messages().messages(bob_->id(), std::nullopt, 10).size(), 2u);
  EXPECT_FALSE(storage_.hasUnsavedChanges());
}

TEST_F(LocalMediaCleanerTest, ClearingOneKindLeavesTheOthersAndTransfers) {
  auto photo = add(bob_, Kind::media, "photo", media("photo", "p.jpg"), "f-p");
  auto video = add(bob_, Kind::media, "video", media("video", "v.mp4"), "f-v");
  const QString stray = writeFile(media("photo", "stray.jpg"));
  inTransfer_ = {"f-up"};
  const QString sending = writeFile(media("photo", "f-up.jpg"));

  cleaner_.clearMedia(std::string("photo"));

  EXPECT_TRUE(cleared(photo));
  EXPECT_FALSE(QFileInfo::exists(media("photo", "p.jpg")));
  EXPECT_FALSE(QFileInfo::exists(stray));
  EXPECT_TRUE(QFileInfo::exists(sending));
  EXPECT_FALSE(cleared(video));
  EXPECT_TRUE(QFileInfo::exists(media("video", "v.mp4")));
}

TEST_F(LocalMediaCleanerTest, ClearingAllMediaTakesGifsAndStickersButNoDownloads) {
  auto photo = add(bob_, Kind::media, "photo", media("photo", "p.jpg"), "f-p");
  const QString gif = writeFile(media("gif", "g.gif"));
  const QString sticker = writeFile(media("sticker", "s.webp"));
  auto file = add(bob_, Kind::fileNotif, std::nullopt, downloadsFolder() + "/doc.pdf", "f-d");

  cleaner_.clearMedia(std::nullopt);

  EXPECT_TRUE(cleared(photo));
  EXPECT_FALSE(QFileInfo::exists(gif));
  EXPECT_FALSE(QFileInfo::exists(sticker));
  EXPECT_EQ(mediaUsageByKind()["gif"], 0);
  EXPECT_FALSE(cleared(file));
  EXPECT_TRUE(QFileInfo::exists(downloadsFolder() + "/doc.pdf"));
}

TEST_F(LocalMediaCleanerTest, ClearingFilesSweepsTheFolderOnlyWithoutTransfers) {
  for (const bool transferring : {true, false}) {
    SCOPED_TRACE(transferring ? "a file in transfer" : "no transfer");
    inTransfer_ = transferring ? std::set<std::string>{"f-x"} : std::set<std::string>{};
    auto doc = add(bob_, Kind::fileNotif, std::nullopt, downloadsFolder() + "/doc.pdf", "f-d");
    auto loading = add(bob_, Kind::fileNotif, std::nullopt, downloadsFolder() + "/big.iso", "f-b",
                       FileState::downloading);
    const QString sent = writeFile(downloadsFolder() + "/sent/photo/p.jpg");
    auto photo = add(bob_, Kind::media, "photo", media("photo", "p.jpg"), "f-p");

    cleaner_.clearDownloadedFiles();

    EXPECT_TRUE(cleared(doc));
    EXPECT_FALSE(QFileInfo::exists(downloadsFolder() + "/doc.pdf"));
    EXPECT_FALSE(cleared(loading));
    // A row still downloading is a transfer as well: nothing is swept.
    EXPECT_TRUE(QFileInfo::exists(sent));
    EXPECT_TRUE(QFileInfo::exists(media("photo", "p.jpg")));
    EXPECT_FALSE(cleared(photo));

    loading->setFileState(FileState::done);
    cleaner_.clearDownloadedFiles();
    EXPECT_EQ(QFileInfo::exists(sent), transferring);
    storage_.context().remove(loading);
  }
}

}  // namespace
}  // namespace kandro::media
