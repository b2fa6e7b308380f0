// The actions the screen hands its message rows: reacting, sending a failed
// text again, saving a message's file, answering an action card, and where a
// row's links may go.
#include "app/chat/detail/chat_screen_row_actions.h"

#include <QSettings>
#include <QThreadPool>
#include <QUrl>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/screen_chat.h"
#include "app/chat/reaction_panel.h"
#include "app/client/connection_rules.h"
#include "app/media/files/file_copies.h"
#include "app/media/library/media_library.h"
#include "app/platform/app_paths.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

namespace {
std::optional<store::Uuid> uuidOf(const QString& id) {
  return store::Uuid::parse(id.toStdString());
}
}  // namespace

ChatScreenRowActions::ChatScreenRowActions(const ScreenChat& screen, QObject* parent,
                                           const ChatScreenCapabilities& capabilities,
                                           std::function<media::FilePicker*()> filePicker)
    : QObject(parent),
      screen_(screen),
      capabilities_(capabilities),
      filePicker_(std::move(filePicker)) {}

void ChatScreenRowActions::react(const QString& emoji, const QString& wireId) {
  // The quick panel learns from every reaction the user picks, also from one
  // that is not sent (a fourth on a channel post).
  MessageReactions::noteUse(*app::openUserSettings(), emoji.toStdString());
  ChatViewModel* vm = screen_.chatViewModel();
  const store::ChatPtr& chat = screen_.chat();
  if (!chat || !vm || wireId.isEmpty()) return;
  if (chat->kind() == store::ChatKind::channel) {
    if (ChannelReactionsPort* counts = channelCounts()) {
      vm->posts().toggleReaction(emoji.toStdString(), wireId.toStdString(), screen_.peerId(),
                                 *counts);
    }
    return;
  }
  vm->actions().toggleReaction(emoji.toStdString(), wireId.toStdString(), screen_.peerId());
}

void ChatScreenRowActions::resendMessage(const QString& rowId) {
  const auto id = uuidOf(rowId);
  ChatViewModel* vm = screen_.chatViewModel();
  if (id && vm) vm->sending().retryFailedMessage(*id);
}

void ChatScreenRowActions::saveFileAs(const QString& path) {
  if (path.isEmpty()) return;
  media::FilePicker* picker = filePicker_();
  media::saveFileCopy(picker ? *picker : media::systemFilePicker(), path);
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

void ChatScreenRowActions::saveToGIFs(const QString& path) {
  saveInLibrary(&library::saveGIF, path, onLibrarySaved);
}

void ChatScreenRowActions::saveToStickers(const QString& path) {
  saveInLibrary(&library::saveSticker, path, onLibrarySaved);
}

void ChatScreenRowActions::answerActionCard(const QString& of, const QVariantMap& item) {
  ChatViewModel* vm = screen_.chatViewModel();
  if (!screen_.chat() || !vm) return;
  store::ActionItem chosen;
  chosen.id = item.value(QStringLiteral("id")).toString().toStdString();
  chosen.title = item.value(QStringLiteral("title")).toString().toStdString();
  if (item.contains(QStringLiteral("destructive"))) {
    chosen.destructive = item.value(QStringLiteral("destructive")).toBool();
  }
  if (chosen.id.empty()) return;
  vm->sending().sendActionReply(of.toStdString(), chosen);
}

bool ChatScreenRowActions::isGroupLink(const QString& url) const {
  const QString prefix = QStringLiteral("https://") + app::serviceHost().toLower() + "/g/";
  return url.startsWith(prefix, Qt::CaseInsensitive) && url.size() > prefix.size();
}

bool ChatScreenRowActions::opensExternally(const QString& url) const {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

ChannelReactionsPort* ChatScreenRowActions::channelCounts() const {
  ScreenRooms* rooms = screen_.roomsService();
  return rooms ? rooms->channelReactions() : nullptr;
}

}  // namespace kandro::chat
