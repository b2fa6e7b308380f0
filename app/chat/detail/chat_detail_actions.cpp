// The actions the screen hands its message rows: reacting, sending a failed
// text again and saving a message's file.
#include <algorithm>

#include <QSettings>
#include <QThreadPool>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/reaction_panel.h"
#include "app/client/app_paths.h"
#include "app/media/files/file_copies.h"
#include "app/media/library/media_library.h"

namespace kandro::chat {

namespace {
std::optional<store::Uuid> uuidOf(const QString& id) {
  return store::Uuid::parse(id.toStdString());
}
}  // namespace

void ChatDetailState::react(const QString& emoji, const QString& wireId) {
  // The quick panel learns from every reaction the user picks, also from one
  // that is not sent (a fourth on a channel post).
  MessageReactions::noteUse(*app::openUserSettings(), emoji.toStdString());
  if (!chat_ || !vm() || wireId.isEmpty()) return;
  if (chat_->kind() == store::ChatKind::channel) {
    if (ChannelReactionsPort* counts = channelCounts()) {
      vm()->posts().toggleReaction(emoji.toStdString(), wireId.toStdString(), peerId(), *counts);
    }
    return;
  }
  vm()->toggleReaction(emoji.toStdString(), wireId.toStdString(), peerId());
}

void ChatDetailState::resendMessage(const QString& rowId) {
  const auto id = uuidOf(rowId);
  if (id && vm()) vm()->retryFailedMessage(*id);
}

void ChatDetailState::saveFileAs(const QString& path) {
  if (path.isEmpty()) return;
  media::saveFileCopy(filePicker_ ? *filePicker_ : media::systemFilePicker(), path);
}

namespace {
// Runs one of the library's saves of `path` on a worker: it reads the whole
// file to tell copies apart.
void saveInLibrary(bool (*save)(const QString&), const QString& path,
                   const std::function<void(bool)>& done) {
  if (path.isEmpty()) return;
  QThreadPool::globalInstance()->start([save, path, done] {
    const bool saved = save(path);
    if (done) done(saved);
  });
}
}  // namespace

void ChatDetailState::saveToGIFs(const QString& path) {
  saveInLibrary(&library::saveGIF, path, onLibrarySaved);
}

void ChatDetailState::saveToStickers(const QString& path) {
  saveInLibrary(&library::saveSticker, path, onLibrarySaved);
}

}  // namespace kandro::chat
