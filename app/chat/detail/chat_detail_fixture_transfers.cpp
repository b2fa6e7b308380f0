#include <QBuffer>
#include <QColor>
#include <QImage>

#include "app/chat/chat_test_support.h"
#include "app/chat/detail/chat_detail_fixture.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_test_support.h"
#include "app/store/storage_service.h"

namespace kandro::chat::testing {
namespace {

using store::KandroChatMessage;

store::Bytes jpegOf(const QColor& color) {
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(color);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return store::Bytes(jpeg.begin(), jpeg.end());
}

}  // namespace

QString ChatDetailFixture::makeTransferChat(const QString& peer) {
  auto& storage = storage_;
  auto chat = storage.chats().ensureChat(peer.toStdString());
  chat->setTitle(peer.toStdString());
  const std::string p = peer.toStdString();
  const double start = store::secondsSince1970(store::now()) - 240.0;
  const auto add = [&](KandroChatMessage::MessageKind kind, const std::string& fileId, double at) {
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(), kind, p, false,
                                     KandroChatMessage::FileState::idle,
                                     store::dateFromSeconds(start + at));
    m->setFileId(fileId);
    m->setMessageId("w-" + fileId);
    storage.context().insert(m);
    chat->setLastMessageAt(m->timestamp());
    return m;
  };
  auto file = add(KandroChatMessage::MessageKind::fileNotif, "file-" + p, 60);
  file->setFileName("report.pdf");
  file->setFileSize(8'000'000);
  for (const auto& [type, color, at] :
       {std::tuple{"photo", QColor("teal"), 120.0}, std::tuple{"video", QColor("indigo"), 180.0}}) {
    auto media = add(KandroChatMessage::MessageKind::media, type + ("-" + p), at);
    media->setMediaType(std::string(type));
    media->setMediaWidth(320);
    media->setMediaHeight(240);
    media->setMediaThumb(jpegOf(color));
    media->setFileSize(2'500'000);
    if (std::string(type) == "video") media->setMediaDurationMs(42'000);
  }
  if (auto saved = storage.context().save(); !saved.ok()) {
    qFatal("chat detail fixture: save: %s", saved.message().c_str());
  }
  appVM_->reloadChats();
  return QString::fromStdString(chat->id().toString());
}

void ChatDetailFixture::reportProgress(const QString& name, const QString& direction, double done,
                                       double total) {
  screen_->vm().files().handleTransferProgress(name.toStdString(), direction.toStdString(),
                                               static_cast<std::int64_t>(done),
                                               static_cast<std::int64_t>(total));
}

void ChatDetailFixture::reportFileReceived(const QString& fileId, const QString& name,
                                           const QString& path) {
  screen_->vm().files().handleFileReceived(fileId.toStdString(), name.toStdString(),
                                           path.toStdString());
}

void ChatDetailFixture::advanceTransferClock(double seconds) {
  screen_->transferSeconds += seconds;
}

void ChatDetailFixture::pickTooLongVideo() {
  media::testing::TestVideo video;
  video.seconds = 181;
  video.withAudio = true;
  const QString path = media::newPrivateTempPath("mp4");
  if (!media::testing::writeTestVideo(path, video)) qFatal("chat detail fixture: no test video");
  screen_->vm().files().sendMedia(path, true);
}

}  // namespace kandro::chat::testing
