// Files between two chat view models on the real SDK and the loopback
// service: alice sends, carol downloads into her own folders, both through
// the view models' rows, stores and activity log; transfers cancelled
// mid-way leave idle rows and no partial files, and a retry arrives whole.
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
  // Alice sends `path`; its card id once the upload has completed.
  std::string sendAndWait(const QString& path) {
    const std::size_t before = vm_->messages().size();
    const int completions = logCount("✓ upload completed: ");
    vm_->sendFile(path);
    EXPECT_EQ(vm_->messages().size(), before + 1);
    if (vm_->messages().size() != before + 1) return {};
    const std::string card = std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).fileId;
    // The completion (after the kept copy) follows the service's final
    // report, which already marks the row done.
    EXPECT_TRUE(pumpUntil([&] { return logCount("✓ upload completed: ") > completions; }));
    EXPECT_EQ(storage_.fileMessages(card).front()->fileState(), Stored::done);
    return card;
  }

  // What carol's app shows for an announced file: an idle row in the store
  // and in the open chat.
  store::MessagePtr announceToCarol(const std::string& fileId, const QString& name, qint64 size) {
    auto chat = carolStorage_.ensureChat("alice");
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::fileNotif, "alice", false,
                                     Stored::idle, store::now());
    m->setFileId(fileId);
    m->setFileName(name.toStdString());
    m->setFileSize(size);
    EXPECT_TRUE(carolStorage_.insertMessage(m, *chat, true).ok());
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
  EXPECT_EQ(storage_.fileMessages(card).front()->filePath(),
            std::optional<std::string>(kept.toStdString()));

  auto row = announceToCarol(fileId, "file.bin", size);
  std::vector<Stored> seen{*row->fileState()};
  carol_->downloadFile(fileId);
  seen.push_back(*row->fileState());
  ASSERT_TRUE(pumpUntil([&] { return row->fileState() == Stored::done && row->filePath(); }));
  seen.push_back(*row->fileState());
  EXPECT_EQ(seen, (std::vector<Stored>{Stored::idle, Stored::downloading, Stored::done}));
  EXPECT_EQ(sha256Of(QString::fromStdString(*row->filePath())), sent);
  EXPECT_TRUE(
      QFileInfo(QString::fromStdString(*row->filePath())).path().startsWith(carolDownloads()));
  EXPECT_EQ(carol_->downloadedPath(fileId), row->filePath());
  EXPECT_TRUE(logHas("💾 saved file.bin"));
  EXPECT_TRUE(logHas("✓ download complete"));
  // Speeds came from the reports; the last one is kept for the finished file.
  EXPECT_TRUE(carol_->progress().empty());
  EXPECT_GT(carol_->finalSpeed().count(fileId), 0u);
}

TEST_F(ChatViewModelE2eFilesTest, CancelledTransfersLeaveIdleRowsAndARetryArrivesWhole) {
  signInBoth();
  const QString path = writeRandomFile(dir_.path() + "/src/file.bin", 8ll << 20, 58);
  const QByteArray sent = sha256Of(path);

  // The upload is held by the service and cancelled on the card.
  files().holdUploadAcksFrom(8);
  vm_->sendFile(path);
  const std::string card = std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).fileId;
  const std::string fileId = card.substr(7);
  ASSERT_TRUE(files().waitUntil([&] { return !files().uploadChunks(fileId).empty(); }));
  vm_->cancelUpload(card);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✗ upload failed: file.bin"); }));
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(vm_->messages().back().kind).state, FileState::idle);
  EXPECT_EQ(storage_.fileMessages(card).front()->fileState(), Stored::idle);
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/Documents/kandro-downloads/sent/" +
                                 QString::fromStdString(card)));
  EXPECT_TRUE(files().storedSHA256(fileId).empty());

  // Sent again from the card, with nothing held.
  files().holdUploadAcksFrom(std::nullopt);
  vm_->sendFileForCard(card, "file.bin");
  ASSERT_TRUE(
      pumpUntil([&] { return storage_.fileMessages(card).front()->fileState() == Stored::done; }));
  EXPECT_EQ(QByteArray::fromStdString(files().storedSHA256(fileId)), sent);

  // Carol's download stops after a few chunks and is cancelled.
  const QStringList before = filesBelow(carolDownloads());
  files().pauseDownloadsAfter(3);
  auto row = announceToCarol(fileId, "file.bin", 8ll << 20);
  carol_->downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return carol_->progressDone().count(fileId) != 0; }));
  carol_->cancelDownload(fileId);
  EXPECT_EQ(row->fileState(), Stored::idle);
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(carol_->messages().back().kind).state,
            FileState::idle);
  EXPECT_TRUE(carol_->progress().empty());
  ASSERT_TRUE(pumpUntil([&] { return filesBelow(carolDownloads()) == before; }))
      << filesBelow(carolDownloads()).join(", ").toStdString();

  // The retry arrives whole.
  files().pauseDownloadsAfter(std::numeric_limits<int64_t>::max());
  carol_->downloadFile(fileId);
  ASSERT_TRUE(pumpUntil([&] { return row->fileState() == Stored::done && row->filePath(); }));
  EXPECT_EQ(sha256Of(QString::fromStdString(*row->filePath())), sent);
}

TEST_F(ChatViewModelE2eFilesTest, PhotoAndVideoGoOutAsMediaAndReachTheService) {
  signInBoth();
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString path = dir_.path() + "/src/photo.png";
  QDir().mkpath(dir_.path() + "/src");
  ASSERT_TRUE(image.save(path, "PNG"));
  vm_->sendMedia(path, false);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✓ media sent: photo"); }));
  auto chat = storage_.chat(std::string("carol"));
  ASSERT_TRUE(chat);
  auto rows = storage_.messages(chat->id(), std::nullopt, 10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->fileState(), Stored::done);
  EXPECT_EQ(rows[0]->mediaType(), std::optional<std::string>("photo"));
  EXPECT_FALSE(files().storedSHA256(*rows[0]->fileId()).empty());
  EXPECT_TRUE(vm_->mediaTransfers().empty());

  // A 10 s video with sound.
  media::testing::TestVideo clip;
  clip.seconds = 10;
  clip.withAudio = true;
  const QString video = dir_.path() + "/src/clip.mp4";
  ASSERT_TRUE(media::testing::writeTestVideo(video, clip));
  vm_->sendMedia(video, true);
  ASSERT_TRUE(pumpUntil([&] { return logHas("✓ media sent: video"); }));
  rows = storage_.messages(chat->id(), std::nullopt, 10);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->mediaType(), std::optional<std::string>("video"));
  EXPECT_EQ(rows[0]->fileState(), Stored::done);
  EXPECT_FALSE(files().storedSHA256(*rows[0]->fileId()).empty());
}

}  // namespace
}  // namespace kandro::chat::testing
