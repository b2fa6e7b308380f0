// Files between two chat view models on the real SDK and the loopback
// service: alice sends, carol downloads into her own folders, both through
// the view models' rows, stores and activity log; transfers cancelled
// mid-way leave idle rows and no partial files, and a retry arrives whole;
// what a killed run left under way ends idle on the next connect, and its
// downloads start again.
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_test_support.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/video_test_support.h"
#include "testing/service/file_routes.h"

namespace kandro::chat::testing {
namespace {

QByteArray sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(&f);
  return h.result().toHex();
}

QString writeRandomFile(const QString& path, qint64 size, unsigned seed) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  std::mt19937_64 rng(seed);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (qint64 left = size; left > 0;) {
    for (int i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    const qint64 n = std::min<qint64>(left, block.size());
    f.write(block.constData(), n);
    left -= n;
  }
  return path;
}

class ChatViewModelE2eFilesTest : public ChatE2eWithCarolTest {
 protected:
  // Each progress report of carol's comes a quarter second after the last,
  // however busy the machine: the reports of a fast download, handled
  // together, still give a speed.
  ChatViewModelE2eFilesTest() {
    carolTransferClock_ = [t = std::make_shared<double>(0)] { return *t += 0.25; };
  }

  // Alice sends `path`; its card id once the upload has completed.
  std::string sendAndWait(const QString& path) {
    const std::size_t before = vm_->messages().size();
    const int completions = logCount("✓ upload completed: ");
    vm_->files().sendFile(path);
    EXPECT_EQ(vm_->messages().size(), before + 1);
    if (vm_->messages().size() != before + 1) return {};
    const std::string card = std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).fileId;
    // The completion (after the kept copy) follows the service's final
    // report, which already marks the row done.
    EXPECT_TRUE(pumpUntil([&] { return logCount("✓ upload completed: ") > completions; }));
    EXPECT_EQ(storage_.files().fileMessages(card).front()->fileState(), Stored::done);
    return card;
  }

  // What carol's app shows for an announced file: an idle row in the store
  // and in the open chat.
  store::MessagePtr announceToCarol(const std::string& fileId, const QString& name, qint64 size) {
    auto chat = carolStorage_.chats().ensureChat("alice");
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::fileNotif, "alice", false,
                                     Stored::idle, store::now());
    m->setFileId(fileId);
    m->setFileName(name.toStdString());
    m->setFileSize(size);
    EXPECT_TRUE(carolStorage_.messages().insertMessage(m, *chat, true).ok());
    UIChatMessage row;
    row.id = store::Uuid::random();
    row.kind = UIChatMessage::FileNotif{fileId,  name.toStdString(), size,
                                        "alice", FileState::idle,    std::nullopt};
    auto rows = carol_->messages();
    rows.push_back(row);
    carol_->setMessages(rows);
    return m;
  }

  kandro::testing::FileRoutes& files() { return service_->core().files(); }

  // A row of alice's store as a run that was killed left it.
  store::MessagePtr leftBehind(const std::string& peer, KandroChatMessage::MessageKind kind,
                               bool outgoing, const std::string& fileId,
                               const std::optional<std::string>& mediaType, Stored state) {
    auto chat = storage_.chats().ensureChat(peer);
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), kind,
                                     outgoing ? "alice" : peer, outgoing, state, store::now());
    m->setFileId(fileId);
    m->setMessageId(fileId);
    m->setMediaType(mediaType);
    if (kind == KandroChatMessage::MessageKind::fileNotif) m->setFileName("notes.txt");
    EXPECT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
    return m;
  }
  // A file of the last run in alice's downloads folder, on a done media row.
  store::MessagePtr strayMedia(const std::string& fileId) {
    const QString path =
        dir_.path() + "/Documents/kandro-downloads/" + QString::fromStdString(fileId) + ".jpg";
    writeTestFile(path, "stray picture");
    auto m = leftBehind("carol", KandroChatMessage::MessageKind::media, false, fileId,
                        std::string("photo"), Stored::done);
    m->setFilePath(path.toStdString());
    storage_.saveChanges();
    return m;
  }
  // The next start of alice's app, photos allowed to download by themselves.
  void startAgainAndSignIn() {
    restart();
    vm_->files().shouldAutoDownload = [](const std::string& type) { return type == "photo"; };
    signIn();
  }
};

TEST_F(ChatViewModelE2eFilesTest, FiftyMegabytesTravelWholeBetweenTwoViewModels) {
  signInBoth();
  const qint64 size = 50ll << 20;
  const QString path = writeRandomFile(dir_.path() + "/src/file.bin", size, 57);
  const QByteArray sent = sha256Of(path);

  const std::string card = sendAndWait(path);
  ASSERT_FALSE(card.empty());
  EXPECT_TRUE(logHas("✓ upload completed: file.bin"));
  const std::string fileId = card.substr(7);
  EXPECT_EQ(QByteArray::fromStdString(files().storedSHA256(fileId)), sent);
  const QString kept = dir_.path() + "/Documents/kandro-downloads/sent/" +
                       QString::fromStdString(card) + "/file.bin";
  EXPECT_EQ(sha256Of(kept), sent);
  EXPECT_EQ(storage_.files().fileMessages(card).front()->filePath(),
            std::optional<std::string>(kept.toStdString()));

  auto row = announceToCarol(fileId, "file.bin", size);
  std::vector<Stored> seen{*row->fileState()};
  carol_->files().downloadFile(fileId);
  seen.push_back(*row->fileState());
  ASSERT_TRUE(pumpUntil([&] { return row->fileState() == Stored::done && row->filePath(); }));
  seen.push_back(*row->fileState());
  EXPECT_EQ(seen, (std::vector<Stored>{Stored::idle, Stored::downloading, Stored::done}));
  EXPECT_EQ(sha256Of(QString::fromStdString(*row->filePath())), sent);
  EXPECT_TRUE(
      QFileInfo(QString::fromStdString(*row->filePath())).path().startsWith(carolDownloads()));
  EXPECT_EQ(carol_->files().transfers().downloadedPath(fileId), row->filePath());
  EXPECT_TRUE(logHas("💾 saved file.bin"));
  EXPECT_TRUE(logHas("✓ download complete"));
  // Speeds came from the reports; the last one is kept for the finished file.
  EXPECT_FALSE(carol_->files().transfers().anyProgress());
  EXPECT_TRUE(carol_->files().transfers().finalSpeed(fileId).has_value());
}

TEST_F(ChatViewModelE2eFilesTest, CancelledTransfersLeaveIdleRowsAndARetryArrivesWhole) {
  signInBoth();
  const QString path = writeRandomFile(dir_.path() + "/src/file.bin", 8ll << 20, 58);
  const QByteArray sent = sha256Of(path);

  // The upload is held by the service and cancelled on the card.
  files().holdUploadAcksFrom(8);
  vm_->files().sendFile(path);
  const std::string card = std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).fileId;
  const std::string fileId = card.substr(7);
  ASSERT_TRUE(files().waitUntil([&] { return !files().uploadChunks(fileId).empty(); }));
  vm_->files().cancelUpload(card);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✗ upload failed: file.bin"); }));
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).state, FileState::idle);
  EXPECT_EQ(storage_.files().fileMessages(card).front()->fileState(), Stored::idle);
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/Documents/kandro-downloads/sent/" +
                                 QString::fromStdString(card)));
  EXPECT_TRUE(files().storedSHA256(fileId).empty());

  // Sent again from the card, with nothing held.
  files().holdUploadAcksFrom(std::nullopt);
  vm_->files().sendFileForCard(card, "file.bin");
  ASSERT_TRUE(pumpUntil(
      [&] { return storage_.files().fileMessages(card).front()->fileState() == Stored::done; }));
  EXPECT_EQ(QByteArray::fromStdString(files().storedSHA256(fileId)), sent);

  // Carol's download stops after a few chunks and is cancelled.
  const QStringList before = filesBelow(carolDownloads());
  files().pauseDownloadsAfter(3);
  auto row = announceToCarol(fileId, "file.bin", 8ll << 20);
  carol_->files().downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return carol_->files().transfers().counts(fileId).has_value(); }));
  carol_->files().cancelDownload(fileId);
  EXPECT_EQ(row->fileState(), Stored::idle);
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(carol_->messages().back().kind).state,
            FileState::idle);
  EXPECT_FALSE(carol_->files().transfers().anyProgress());
  ASSERT_TRUE(pumpUntil([&] { return filesBelow(carolDownloads()) == before; }))
      << filesBelow(carolDownloads()).join(", ").toStdString();

  // The retry arrives whole.
  files().pauseDownloadsAfter(std::numeric_limits<int64_t>::max());
  carol_->files().downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return row->fileState() == Stored::done && row->filePath(); }));
  EXPECT_EQ(sha256Of(QString::fromStdString(*row->filePath())), sent);
}

// The receiver cancels its download; the service tells the sender. The
// sender's finished upload stays sent: the cancel ends that download only.
TEST_F(ChatViewModelE2eFilesTest, ADownloadCancelledByItsReceiverLeavesTheSentFileSent) {
  signInBoth();
  const QString path = writeRandomFile(dir_.path() + "/src/file.bin", 2 << 20, 60);
  const std::string card = sendAndWait(path);
  ASSERT_FALSE(card.empty());
  const std::string fileId = card.substr(7);
  ASSERT_TRUE(pumpUntil([&] {
    const auto* f = std::get_if<UIChatMessage::FileNotif>(&vm_->messages().back().kind);
    return f && f->state == FileState::done;
  }));

  files().pauseDownloadsAfter(3);
  auto row = announceToCarol(fileId, "file.bin", 2 << 20);
  carol_->files().downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return carol_->files().transfers().counts(fileId).has_value(); }));
  // Alice's view model hears of it: her report passes the posts' seam first.
  bool heard = false;
  vm_->files().transferSeams.postAttachmentCancel =
      [&heard, &fileId,
       posts = vm_->files().transferSeams.postAttachmentCancel](const std::string& id) {
        heard = heard || id == fileId;
        return posts && posts(id);
      };
  carol_->files().cancelDownload(fileId);
  ASSERT_TRUE(pumpUntil([&] { return heard; })) << activity();
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).state, FileState::done);
  EXPECT_EQ(storage_.files().fileMessages(card).front()->fileState(), Stored::done);
  EXPECT_EQ(row->fileState(), Stored::idle);
}

// Every byte arrives but one chunk was changed on the way: the count reaches
// the total before the digest is checked at the end. The row never shows the
// file as done, ends ready for another download and leaves nothing behind;
// the next download arrives whole.
TEST_F(ChatViewModelE2eFilesTest, ADownloadWhoseBytesDoNotMatchItsDigestEndsReadyNeverDone) {
  signInBoth();
  const qint64 size = 1 << 20;
  const QString path = writeRandomFile(dir_.path() + "/src/file.bin", size, 59);
  const QByteArray sent = sha256Of(path);
  const std::string card = sendAndWait(path);
  ASSERT_FALSE(card.empty());
  const std::string fileId = card.substr(7);

  const QStringList before = filesBelow(carolDownloads());
  files().corruptDownloadChunk(16);  // the last of sixteen
  auto row = announceToCarol(fileId, "file.bin", size);
  std::vector<FileState> shown;
  QObject watcher;
  auto look = [&] {
    for (const UIChatMessage& m : carol_->messages()) {
      const auto* f = std::get_if<UIChatMessage::FileNotif>(&m.kind);
      if (f && f->fileId == fileId && (shown.empty() || shown.back() != f->state)) {
        shown.push_back(f->state);
      }
    }
    if (row->fileState() == Stored::done) shown.push_back(FileState::done);
  };
  QObject::connect(carol_.get(), &ChatViewModel::messagesChanged, &watcher, look);
  QObject::connect(carol_.get(), &ChatViewModel::transfersChanged, &watcher, look);
  carol_->files().downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] {
    look();
    return row->fileState() == Stored::idle;
  })) << activity();
  EXPECT_EQ(shown, (std::vector<FileState>{FileState::downloading, FileState::idle}));
  EXPECT_FALSE(logHas("✓ download complete"));
  EXPECT_FALSE(row->filePath().has_value());
  EXPECT_FALSE(carol_->files().transfers().downloadedPath(fileId).has_value());
  EXPECT_FALSE(carol_->files().transfers().anyProgress());
  EXPECT_EQ(filesBelow(carolDownloads()), before);

  files().corruptDownloadChunk(std::numeric_limits<int64_t>::max());
  carol_->files().downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return row->fileState() == Stored::done && row->filePath(); }));
  EXPECT_EQ(sha256Of(QString::fromStdString(*row->filePath())), sent);
  EXPECT_TRUE(logHas("✓ download complete"));
}

TEST_F(ChatViewModelE2eFilesTest, AKilledRunsTransfersEndIdleAndItsDownloadsStartAgain) {
  signInBoth();
  // Carol sends alice a photo; the service keeps it.
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  QDir().mkpath(dir_.path() + "/src");
  const QString picked = dir_.path() + "/src/sunset.png";
  ASSERT_TRUE(image.save(picked, "PNG"));
  carol_->files().sendMedia(picked, false);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✓ media sent: photo"); })) << activity();
  auto sentRows = carolStorage_.messages().messages(
      carolStorage_.chats().chat(std::string("alice"))->id(), std::nullopt, 1);
  ASSERT_EQ(sentRows.size(), 1u);
  const std::string photoId = *sentRows[0]->fileId();
  const QByteArray sent = sha256Of(QString::fromStdString(*sentRows[0]->filePath()));
  ASSERT_FALSE(sent.isEmpty());

  // Alice's app was killed with these under way: the photo coming in, a
  // video coming in, her own file card and her own photo going out; and a
  // picture of that run still lies in her downloads folder.
  using Kind = KandroChatMessage::MessageKind;
  auto photo =
      leftBehind("carol", Kind::media, false, photoId, std::string("photo"), Stored::downloading);
  auto video = leftBehind("carol", Kind::media, false, "7d1e0c52-9b7a-4c1e-8f3d-2a6b5c4d3e2f",
                          std::string("video"), Stored::downloading);
  auto card =
      leftBehind("carol", Kind::fileNotif, true, "upload-0f6e5d4c-3b2a-4190-8877-665544332211",
                 std::nullopt, Stored::uploaded);
  auto ownPhoto = leftBehind("carol", Kind::media, true, "1a2b3c4d-5e6f-4a1b-9c2d-3e4f5a6b7c8d",
                             std::string("photo"), Stored::uploaded);
  // Prepared before the run ended: its file is in the media folder.
  ownPhoto->setFilePath(writeTestFile(media::mediaRootFolder() + "/photo/" +
                                          QString::fromStdString(*ownPhoto->fileId()) + ".jpg",
                                      "prepared")
                            .toStdString());
  storage_.saveChanges();
  auto stray = strayMedia("b1c2d3e4-f5a6-4b7c-8d9e-0f1a2b3c4d5e");
  const QString strayFile = QString::fromStdString(*stray->filePath());

  startAgainAndSignIn();
  EXPECT_EQ(card->fileState(), Stored::idle);
  EXPECT_EQ(ownPhoto->fileState(), Stored::idle);
  // The video may not go by itself: it stays idle, ready for a click.
  EXPECT_EQ(video->fileState(), Stored::idle);
  EXPECT_FALSE(vm_->files().transfers().isMedia(*video->fileId()));
  // The photo is fetched again and arrives whole in the media folder.
  ASSERT_TRUE(pumpUntil([&] { return photo->fileState() == Stored::done; })) << activity();
  ASSERT_TRUE(photo->filePath().has_value());
  const QString landed = QString::fromStdString(*photo->filePath());
  EXPECT_TRUE(
      landed.startsWith(media::mediaRootFolder() + "/photo/" + QString::fromStdString(photoId)))
      << landed.toStdString();
  EXPECT_EQ(sha256Of(landed), sent);
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  // The stray picture was brought into the media folder.
  EXPECT_EQ(
      QString::fromStdString(stray->filePath().value_or("")),
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(*stray->fileId()) + ".jpg");
  EXPECT_FALSE(QFileInfo::exists(strayFile));

  // A reconnect in the same run ends cut-off downloads again, but moves no
  // files.
  auto later = strayMedia("c2d3e4f5-a6b7-4c8d-9e0f-1a2b3c4d5e6f");
  const std::optional<std::string> laterPath = later->filePath();
  video->setFileState(Stored::downloading);
  storage_.saveChanges();
  sessionOf(*vm_).reconnect();
  ASSERT_TRUE(pumpUntil([&] {
    return vm_->session().connected() && !sessionOf(*vm_).isConnecting();
  })) << vm_->session().connectError().toStdString();
  EXPECT_EQ(video->fileState(), Stored::idle);
  EXPECT_EQ(later->filePath(), laterPath);

  // The next run moves it.
  startAgainAndSignIn();
  EXPECT_EQ(
      QString::fromStdString(later->filePath().value_or("")),
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(*later->fileId()) + ".jpg");
}

TEST_F(ChatViewModelE2eFilesTest, PhotoAndVideoGoOutAsMediaAndReachTheService) {
  signInBoth();
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString path = dir_.path() + "/src/photo.png";
  QDir().mkpath(dir_.path() + "/src");
  ASSERT_TRUE(image.save(path, "PNG"));
  vm_->files().sendMedia(path, false);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✓ media sent: photo"); }));
  auto chat = storage_.chats().chat(std::string("carol"));
  ASSERT_TRUE(chat);
  auto rows = storage_.messages().messages(chat->id(), std::nullopt, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->fileState(), Stored::done);
  EXPECT_EQ(rows[0]->mediaType(), std::optional<std::string>("photo"));
  EXPECT_FALSE(files().storedSHA256(*rows[0]->fileId()).empty());
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());

  // A 10 s video with sound.
  media::testing::TestVideo clip;
  clip.seconds = 10;
  clip.withAudio = true;
  const QString video = dir_.path() + "/src/clip.mp4";
  ASSERT_TRUE(media::testing::writeTestVideo(video, clip));
  vm_->files().sendMedia(video, true);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✓ media sent: video"); }));
  rows = storage_.messages().messages(chat->id(), std::nullopt, 10);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->mediaType(), std::optional<std::string>("video"));
  EXPECT_EQ(rows[0]->fileState(), Stored::done);
  EXPECT_FALSE(files().storedSHA256(*rows[0]->fileId()).empty());
}

}  // namespace
}  // namespace kandro::chat::testing
