// The GIF forward sheet: a GIF chosen for forwarding in the media picker
// goes to the chat picked in the forward sheet.
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "app/chat/detail/chat_detail_state.h"

namespace kandro::chat {
namespace {

QString localPath(const QString& pathOrUrl) {
  const QUrl url(pathOrUrl);
  return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

}  // namespace

bool ChatDetailState::forwardedGifIsVideo(const QString& path) {
  return QFileInfo(localPath(path)).suffix().toLower() != QLatin1String("gif");
}

void ChatDetailState::requestGifForward(const QString& path) {
  if (path.isEmpty()) return;
  QPointer<ChatDetailState> weak(this);
  const QString file = localPath(path);
  scheduler_(kGifForwardDelay, [weak, file] {
    if (!weak) return;
    weak->gifToForward_ = ForwardedGIF{store::Uuid::random(), file};
    emit weak->sheetsChanged();
  });
}

void ChatDetailState::forwardGIF(const QString& to) {
  if (!gifToForward_ || to.isEmpty()) return;
  const QString path = gifToForward_->path;
  if (vm()) vm()->sendMedia(path, forwardedGifIsVideo(path), to, std::nullopt, false, false, true);
}

void ChatDetailState::dismissGifForward() {
  if (!gifToForward_) return;
  gifToForward_.reset();
  emit sheetsChanged();
}

}  // namespace kandro::chat
