// The chat list's own actions: the refresh, and opening a found person.
#include "app/chat/chatlist/chat_list_model.h"
#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

void ChatListModel::refresh() {
  if (appVM_) appVM_->reloadChats();
}

QString ChatListModel::openFoundPerson(const QString& userId) {
  if (userId.isEmpty()) return {};
  const store::ChatPtr chat = storage().chats().ensureChat(userId.toStdString());
  if (!chat) return {};
  refresh();
  search_.setText(QString());
  const QString id = QString::fromStdString(chat->id().toString());
  if (app::AppNotifications* bus = notices_.bus()) emit bus->showChat(id);
  return id;
}

}  // namespace kandro::chat
