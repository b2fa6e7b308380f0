// Media downloads, the automatic download rules as the view model applies
// them, and the upkeep after a connect, over the recording client and real
// media folders in the test's private home.
#include <algorithm>
#include <array>
#include <map>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "app/chat/chat_test_support.h"
#include "app/media/prep/media_folders.h"
#include "app/notes/notes_test_support.h"
#include "app/store/store_changes_test_support.h"
#include "app/store/store_test_support.h"

namespace kandro::chat::testing {
namespace {

using Kind = KandroChatMessage::MessageKind;

class MediaTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    QDir(media::mediaRootFolder()).removeRecursively();
    vm_->files().shouldAutoDownload = [this](const std::string& type) {
      return allowed.count(type) != 0;
    };
  }
  void TearDown() override {
    ChatVmTest::TearDown();
    QDir(media::mediaRootFolder()).removeRecursively();
  }

  store::MessagePtr addMedia(const std::string& fileId, const std::optional<std::string>& type,
                             const std::string& peer = "bob", Kind kind = Kind::media) {
    auto chat = storage_.chats().ensureChat(peer);
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), kind, "bob", false,
                                     Stored::idle, store::now());
    m->setFileId(fileId);
    m->setMediaType(type);
    EXPECT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
    return m;
  }
  int callsStarting(const std::string& prefix) {
    int n = 0;
    for (const auto& c : lastClient().calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }

  std::set<std::string> allowed{"photo", "voice", "gif", "sticker", "video_note"};
};

TEST_F(MediaTest, DownloadStartsOnceAndPicksTheRightExport) {
  connectAs(*vm_, "alice");
  auto photo = addMedia("p1", std::string("photo"));
  vm_->files().downloadMedia("p1");
  vm_->files().downloadMedia("p1");
  EXPECT_EQ(photo->fileState(), Stored::downloading);
  EXPECT_EQ(vm_->files().transfers().mediaFraction("p1"), std::optional<double>(0.0));
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadMedia|p1|photo"); }));
  drainEvents();
  EXPECT_EQ(callsStarting("downloadMedia|p1"), 1);

  auto sealed = addMedia("s1", std::string("video"));
  sealed->setSealedMediaJSON(std::string(R"({"file_id":"s1"})"));
  vm_->files().downloadMedia("s1");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called(R"(downloadSealed|{"file_id":"s1"})"); }));

  // A channel post's media go by the channel, the sealed block aside.
  auto post = addMedia("c1", std::string("photo"), "news");
  post->setMediaStore(std::string("channel"));
  post->setSealedMediaJSON(std::string("{}"));
  vm_->files().downloadMedia("c1");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadChannel|news|c1"); }));

  // Expired now, or no media type: nothing is asked.
  auto expired = addMedia("e1", std::string("photo"));
  expired->setMediaExpiresAt(store::now());
  vm_->files().downloadMedia("e1");
  addMedia("n1", std::nullopt);
  vm_->files().downloadMedia("n1");

  // Refused by the SDK: back to idle, out of the transfers.
  lastClient().transfers().downloadStatus = -1;
  auto refused = addMedia("r1", std::string("gif"));
  vm_->files().downloadMedia("r1");
  ASSERT_TRUE(waitUntil([&] { return refused->fileState() == Stored::idle; }));
  EXPECT_FALSE(vm_->files().transfers().isMedia("r1"));
  EXPECT_EQ(callsStarting("downloadMedia|e1") + callsStarting("downloadMedia|n1"), 0);
}

TEST_F(MediaTest, ReceivedFilesLandInTheMediaFolderOnlyUnderSafeNames) {
  connectAs(*vm_, "alice");
  const QString downloads = dir_.path() + "/Documents/kandro-downloads";
  auto a = addMedia("f1", std::string("photo"), "bob");
  auto b = addMedia("f1", std::string("photo"), "carol");
  vm_->files().downloadMedia("f1");
  const QString got = writeTestFile(downloads + "/pic.jpg", "jpeg");
  EXPECT_TRUE(vm_->files().mediaFileReceived("pic.jpg|f1", got.toStdString()));
  const std::string placed = (media::mediaRootFolder() + "/photo/f1.jpg").toStdString();
  for (const auto& m : {a, b}) {
    EXPECT_EQ(m->filePath(), std::optional<std::string>(placed));
    EXPECT_EQ(m->fileState(), Stored::done);
  }
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  EXPECT_FALSE(vm_->files().mediaFileReceived("nobody", got.toStdString()));

  struct Case {
    const char* label;
    std::string fileId;
    std::optional<std::string> type;
  };
  const std::array<Case, 5> hostile{{
      {"climbing id", "../../x.sh", std::string("photo")},
      {"id with a slash", "a/b", std::string("photo")},
      {"parent id", "..", std::string("video")},
      {"climbing type", "t1", std::string("../photo")},
      {"climbing id, video", "../../evil", std::string("video")},
  }};
  for (const Case& c : hostile) {
    SCOPED_TRACE(c.label);
    auto row = addMedia(c.fileId, c.type);
    const QString file = writeTestFile(downloads + "/peer.bin", "peer");
    const QStringList before = filesBelow(dir_.path()) + filesBelow(media::mediaRootFolder());
    EXPECT_TRUE(vm_->files().mediaFileReceived(c.fileId, file.toStdString()));
    EXPECT_EQ(filesBelow(dir_.path()) + filesBelow(media::mediaRootFolder()), before);
    EXPECT_EQ(row->filePath(), std::optional<std::string>(file.toStdString()));
  }
}

TEST_F(MediaTest, ReceivedVoiceNotesGetTheirWaveformOnce) {
  connectAs(*vm_, "alice");
  const QString note = dir_.path() + "/note.ogg";
  ASSERT_TRUE(notes::testing::recordNote(note.toStdString(), notes::testing::tone(440, 48000)));
  const store::Bytes flat(64, 7);
  struct Case {
    const char* label;
    std::string fileId, type;
    std::optional<store::Bytes> thumb;
    bool measured;
  };
  const std::array<Case, 4> cases{{
      {"voice without levels", "w1", "voice", std::nullopt, true},
      {"voice with a short thumbnail", "w2", "voice", store::Bytes(10, 1), true},
      {"voice with its 64 levels", "w3", "voice", flat, false},
      {"not a voice note", "w4", "video_note", std::nullopt, false},
  }};
  std::map<std::string, store::MessagePtr> rows;
  for (const Case& c : cases) {
    auto row = addMedia(c.fileId, c.type);
    row->setMessageId(c.fileId);
    row->setMediaThumb(c.thumb);
    rows[c.fileId] = row;
    const QString got =
        dir_.path() + "/Documents/kandro-downloads/" + QString::fromStdString(c.fileId) + ".ogg";
    QDir().mkpath(QFileInfo(got).path());
    ASSERT_TRUE(QFile::copy(note, got));
    ASSERT_TRUE(vm_->files().mediaFileReceived("note.ogg|" + c.fileId, got.toStdString()));
  }
  ASSERT_TRUE(waitUntil([&] {
    return rows["w1"]->mediaThumb().value_or(store::Bytes()).size() == 64 &&
           rows["w2"]->mediaThumb().value_or(store::Bytes()).size() == 64;
  }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto& thumb = rows[c.fileId]->mediaThumb();
    if (c.measured) {
      ASSERT_TRUE(thumb.has_value());
      // A tone is loud somewhere: the levels are measured, not a default.
      EXPECT_GT(*std::max_element(thumb->begin(), thumb->end()), 0);
    } else {
      EXPECT_EQ(thumb, c.thumb);
    }
  }

  // The same levels again change nothing and tell no screen; new ones are
  // kept; an id no row carries is ignored.
  store::testing::AnnouncedChats updates(storage_);
  vm_->files().applyVoiceWaveform("w3", flat);
  vm_->files().applyVoiceWaveform("nobody", flat);
  drainEvents();
  EXPECT_EQ(updates.count(), 0);
  const store::Bytes other(64, 9);
  vm_->files().applyVoiceWaveform("w3", other);
  EXPECT_EQ(rows["w3"]->mediaThumb(), std::optional<store::Bytes>(other));
  ASSERT_TRUE(waitUntil([&] { return updates.count() == 1; }));
}

TEST_F(MediaTest, ProgressIsSampledAndFailuresEndOrRestartTheDownload) {
  connectAs(*vm_, "alice");
  auto row = addMedia("v1", std::string("voice"));
  vm_->files().downloadMedia("v1");
  EXPECT_TRUE(vm_->files().mediaTransferProgress("x|v1", 10, 100));
  EXPECT_DOUBLE_EQ(vm_->files().transfers().mediaFraction("v1").value_or(-1), 0.1);
  transferSeconds += 0.03;
  EXPECT_TRUE(vm_->files().mediaTransferProgress("v1", 50, 100));
  EXPECT_DOUBLE_EQ(vm_->files().transfers().mediaFraction("v1").value_or(-1), 0.1);
  transferSeconds += 0.03;
  EXPECT_TRUE(vm_->files().mediaTransferProgress("v1", 100, 100));  // complete: always
  EXPECT_DOUBLE_EQ(vm_->files().transfers().mediaFraction("v1").value_or(-1), 1.0);
  EXPECT_FALSE(vm_->files().mediaTransferProgress("other", 1, 2));

  // A lost connection ends the transfer and starts it again at once.
  vm_->files().mediaTransferFailed("v1", "connection lost");
  EXPECT_EQ(row->fileState(), Stored::downloading);
  EXPECT_TRUE(vm_->files().transfers().isMedia("v1"));
  // Expired: idle, marked, and not asked for again.
  vm_->files().mediaTransferFailed("x|v1", "expired");
  EXPECT_EQ(row->fileState(), Stored::idle);
  ASSERT_TRUE(row->mediaExpiresAt().has_value());
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  vm_->files().downloadMedia("v1");
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  EXPECT_FALSE(vm_->files().mediaTransferFailed("unknown", "expired"));

  // The general handlers hand media reports over first.
  auto gif = addMedia("g1", std::string("gif"));
  vm_->files().downloadMedia("g1");
  vm_->files().handleTransferProgress("g1", "download", 1, 4);
  EXPECT_DOUBLE_EQ(vm_->files().transfers().mediaFraction("g1").value_or(-1), 0.25);
  EXPECT_FALSE(vm_->files().transfers().anyProgress());
}

TEST_F(MediaTest, AutoDownloadFollowsTheRulesAndSkipsWhatIsThere) {
  connectAs(*vm_, "alice");
  std::vector<store::MessagePtr> posts;
  vm_->files().transferSeams.autoDownloadPostMedia = [&](const store::MessagePtr& p) {
    posts.push_back(p);
  };
  auto post = addMedia("post1", std::string("photo"), "news", Kind::post);
  auto text = addMedia("t1", std::string("photo"), "bob", Kind::text);
  auto done = addMedia("d1", std::string("photo"));
  done->setFileState(Stored::done);
  auto present = addMedia("h1", std::string("photo"));
  present->setFilePath(
      writeTestFile(media::mediaRootFolder() + "/photo/h1.jpg", "x").toStdString());
  auto video = addMedia("v1", std::string("video"));
  auto strange = addMedia("x1", std::string("hologram"));
  auto photo = addMedia("p1", std::string("photo"));
  for (const auto& m : {post, text, done, present, video, strange, photo}) {
    vm_->files().autoDownloadIfNeeded(m);
  }
  EXPECT_EQ(posts, std::vector<store::MessagePtr>{post});
  drainEvents();
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadMedia|p1|photo"); }));
  for (const char* id : {"post1", "t1", "d1", "h1", "v1", "x1"}) {
    EXPECT_EQ(callsStarting(std::string("downloadMedia|") + id + "|"), 0) << id;
  }
  // On a path where videos are allowed, the video goes too.
  allowed.insert("video");
  vm_->files().autoDownloadIfNeeded(video);
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadMedia|v1|video"); }));
}

TEST_F(MediaTest, ConnectUpkeepResetsDownloadsAndRelocatesOncePerRun) {
  // A download cut off by the last run, and a file the last run left in
  // the downloads folder and one the user keeps elsewhere.
  auto cut = addMedia("c1", std::string("photo"));
  cut->setFileState(Stored::downloading);
  const QString ownFile = writeTestFile(dir_.path() + "/Documents/kandro-downloads/c2.jpg", "own");
  auto own = addMedia("c2", std::string("photo"));
  own->setFilePath(ownFile.toStdString());
  const QString userFile = writeTestFile(dir_.path() + "/Pictures/holiday.jpg", "user");
  auto user = addMedia("c3", std::string("photo"));
  user->setFilePath(userFile.toStdString());

  connectAs(*vm_, "alice");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadMedia|c1|photo"); }));
  EXPECT_EQ(cut->fileState(), Stored::downloading);
  EXPECT_EQ(own->filePath(),
            std::optional<std::string>((media::mediaRootFolder() + "/photo/c2.jpg").toStdString()));
  EXPECT_FALSE(QFileInfo::exists(ownFile));
  EXPECT_EQ(user->filePath(),
            std::optional<std::string>((media::mediaRootFolder() + "/photo/c3.jpg").toStdString()));
  EXPECT_TRUE(QFileInfo::exists(userFile));

  // The second connect of the run relocates nothing.
  const QString later = writeTestFile(dir_.path() + "/Documents/kandro-downloads/c4.jpg", "l");
  auto stray = addMedia("c4", std::string("photo"));
  stray->setFilePath(later.toStdString());
  stray->setFileState(Stored::done);
  vm_->files().resumeMediaOnConnect();
  EXPECT_EQ(stray->filePath(), std::optional<std::string>(later.toStdString()));
}

// The passes over files after a start read the rows of files by their
// indexes, not every text of a long history.
TEST_F(MediaTest, ConnectUpkeepReadsOnlyTheRowsOfFiles) {
  auto chat = storage_.chats().ensureChat("bob");
  for (int i = 0; i < 3000; ++i) {
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::text, "bob", false,
                                     Stored::idle, store::now());
    m->setBody("a text of the long history, number " + std::to_string(i));
    ASSERT_TRUE(storage_.messages().insertMessage(m, *chat, false).ok());
  }
  auto cut = addMedia("c1", std::string("photo"));
  cut->setFileState(Stored::downloading);
  auto upload = KandroChatMessage::make(store::Uuid::random(), chat->id(), Kind::fileNotif, "alice",
                                        true, Stored::uploaded, store::now());
  upload->setFileId("upload-cut");
  ASSERT_TRUE(storage_.messages().insertMessage(upload, *chat, true).ok());
  storage_.saveChanges();

  connectAs(*vm_, "alice");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("downloadMedia|c1|photo"); }));
  EXPECT_EQ(upload->fileState(), Stored::idle);
  auto& db = storage_.context().database();
  const std::int64_t upkeep = store::testing::sqliteSteps(db, [&] {
    vm_->files().resumeMediaOnConnect();
    vm_->files().resetInterruptedUploads();
  });
  EXPECT_LT(upkeep, 3000) << "the upkeep walked the history";
}

TEST_F(MediaTest, KeepWindowRemovesOnlyOldMedia) {
  struct Case {
    const char* label;
    QVariant days;
    int ageDays;
    bool removed;
  };
  const std::array<Case, 4> cases{{
      {"91 days of 90", 90, 91, true},
      {"89 days of 90", 90, 89, false},
      {"default is 90", QVariant(), 91, true},
      {"0 keeps everything", 0, 4000, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.days.isValid()) {
      app::openUserSettings()->setValue("mediaKeepDays", c.days);
    } else {
      app::openUserSettings()->remove("mediaKeepDays");
    }
    const std::string id = std::string("k") + std::to_string(c.ageDays) + c.label[0];
    auto row = addMedia(id, std::string("photo"));
    row->setTimestamp(store::now() - std::chrono::hours(24 * c.ageDays));
    row->setFileState(Stored::done);
    const QString file = writeTestFile(
        media::mediaRootFolder() + "/photo/" + QString::fromStdString(id) + ".jpg", "x");
    row->setFilePath(file.toStdString());
    const store::Date now = store::now();
    vm_->files().removeLocalMedia(
        [now](const KandroChatMessage& m) { return ChatFiles::isPastMediaKeepWindow(m, now); });
    EXPECT_EQ(!QFileInfo::exists(file), c.removed);
    EXPECT_EQ(!row->filePath().has_value(), c.removed);
  }
}

}  // namespace
}  // namespace kandro::chat::testing
