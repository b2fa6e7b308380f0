#include "app/chat/detail/chat_screen_gif_forward.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {
namespace {

QString localPath(const QString& pathOrUrl) {
  const QUrl url(pathOrUrl);
  return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

}  // namespace

ChatScreenGifForward::ChatScreenGifForward(const ScreenChat& screen, QObject* parent)
    : QObject(parent), screen_(screen) {}

bool ChatScreenGifForward::forwardedGifIsVideo(const QString& path) {
  return QFileInfo(localPath(path)).suffix().toLower() != QLatin1String("gif");
}

void ChatScreenGifForward::requestGifForward(const QString& path) {
  if (path.isEmpty()) return;
  QPointer<ChatScreenGifForward> weak(this);
  const QString file = localPath(path);
  screen_.schedule(kGifForwardDelay, [weak, file] {
    if (!weak) return;
    weak->gif_ = ForwardedGIF{store::Uuid::random(), file};
    emit weak->gifToForwardChanged();
  });
}

void ChatScreenGifForward::forwardGIF(const QString& to) {
  if (!gif_ || to.isEmpty()) return;
  const QString path = gif_->path;
  if (ChatViewModel* vm = screen_.chatViewModel()) {
    vm->files().sendMedia(path, forwardedGifIsVideo(path), to, std::nullopt, false, false, true);
  }
}

void ChatScreenGifForward::dismissGifForward() {
  if (!gif_) return;
  gif_.reset();
  emit gifToForwardChanged();
}

}  // namespace kandro::chat
