// The chat list's actions: the service search that follows the search text,
// the delete and leave flow of a row, and opening a found person.
#include <QPointer>
#include <QTextBoundaryFinder>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_model.h"
#include "app/chat/chatlist/peer_id_search.h"
#include "app/client/app_notifications.h"
#include "app/client/sdk_bridge.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::chat {

namespace {

constexpr const char* kDeleteForMe = "delete_for_me";

// Characters as the user sees them: an emoji with a skin tone or a letter
// with a combining accent counts once.
int visibleCharacters(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

}  // namespace

void ChatListModel::reloadChats() {
  if (appVM_) appVM_->reloadChats();
}

void ChatListModel::refresh() { reloadChats(); }

void ChatListModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  emit searchTextChanged();
  // Any change drops the search that has not gone out yet.
  searchTimer_.stop();
  const QString trimmed = text.trimmed();
  if (visibleCharacters(trimmed) > 2 && chatVM_ && chatVM_->session().connected()) {
    startSearch(trimmed);
  } else {
    clearSearchResults();
  }
  rebuild();
}

void ChatListModel::startSearch(const QString& trimmed) {
  pendingSearch_ = trimmed;
  searchTimer_.start();
}

void ChatListModel::runSearch() {
  if (!chatVM_) return;
  const auto& client = chatVM_->session().client();
  if (!client) return;
  const auto send = searchUsers_ ? searchUsers_ : searchThroughSdk;
  send(client->handle(), pendingSearch_.toStdString());
}

void ChatListModel::clearSearchResults() {
  if (!appVM_) return;
  if (appVM_->search().users().empty() && appVM_->search().channels().empty()) return;
  appVM_->search().setResults({}, {});
}

QString ChatListModel::openFoundPerson(const QString& userId) {
  if (userId.isEmpty()) return {};
  const store::ChatPtr chat = storage().ensureChat(userId.toStdString());
  if (!chat) return {};
  reloadChats();
  setSearchText(QString());
  const QString id = QString::fromStdString(chat->id().toString());
  if (app::AppNotifications* bus = notices_.bus()) emit bus->showChat(id);
  return id;
}

// --- delete and leave ---

void ChatListModel::requestDelete(const QString& chatId) {
  const store::ChatPtr chat = chatById(chatId);
  if (!chat) return;
  if (isOpenRoom(*chat)) {
    roomToClose_ = chat;
    emit closeAlertChanged();
    return;
  }
  chatToDelete_ = chat;
  deleteAlertShown_ = true;
  emit deleteAlertChanged();
}

QString ChatListModel::deleteAlertTitle() const {
  return deleteAlertText(chatToDelete_.get()).title;
}

QString ChatListModel::deleteAlertMessage() const {
  return deleteAlertText(chatToDelete_.get()).message;
}

void ChatListModel::dismissDeleteAlert() {
  if (!deleteAlertShown_) return;
  // The chat stays remembered until the next request replaces it.
  deleteAlertShown_ = false;
  emit deleteAlertChanged();
}

void ChatListModel::confirmDelete() {
  if (!deleteAlertShown_) return;
  dismissDeleteAlert();
  if (chatToDelete_) deleteChat(chatToDelete_);
}

void ChatListModel::deleteChat(const store::ChatPtr& chat) {
  if (chatVM_) {
    chatVM_->actions().clearChat(chat, kDeleteForMe);
  } else {
    // Without a chat view model only the local part can happen.
    // A failure is logged by the store; what it could not save stays pending.
    store::StoreChanges::Announced announced(storage().announcements());
    (void)storage().deleteChat(chat);
  }
  if (chat->kind() != store::ChatKind::direct) storage().saveChanges();
  reloadChats();
}

QString ChatListModel::closeAlertTitle() const { return closeAlertText(roomToClose_.get()).title; }

QString ChatListModel::closeAlertMessage() const {
  return closeAlertText(roomToClose_.get()).message;
}

QString ChatListModel::closeAlertConfirm() const {
  return closeAlertText(roomToClose_.get()).confirm;
}

void ChatListModel::dismissCloseAlert() {
  if (!roomToClose_) return;
  roomToClose_.reset();
  emit closeAlertChanged();
}

void ChatListModel::confirmClose() {
  const store::ChatPtr chat = roomToClose_;
  if (!chat) return;
  // Whether the user owns the room is read before the alert lets go of it.
  const bool deleteForEveryone = ownsOpenRoom(*chat);
  dismissCloseAlert();
  closeRoom(chat, deleteForEveryone);
}

void ChatListModel::closeRoom(const store::ChatPtr& chat, bool deleteForEveryone) {
  const std::string roomId = chat->peerKandroId();
  if (!roomActions_) {
    // No group service in this build: say so instead of pretending.
    setRoomError(localized("Groups are not available in this version."));
    reloadChats();
    return;
  }
  QPointer<ChatListModel> self(this);
  if (deleteForEveryone) {
    roomActions_->deleteRoom(roomId, [self](std::optional<QString> failure) {
      if (!self) return;
      // A success clears an error still shown from before.
      self->setRoomError(std::move(failure));
      self->reloadChats();
    });
    return;
  }
  roomActions_->leaveRoom(roomId, [self, roomId](std::optional<std::string> failure) {
    if (!self) return;
    if (failure) {
      self->setRoomError(self->roomActions_ ? self->roomActions_->failureText(*failure)
                                            : QString::fromStdString(*failure));
    } else if (const store::ChatPtr local = self->storage().chat(roomId)) {
      if (self->chatVM_) {
        self->chatVM_->actions().clearChat(local, kDeleteForMe);
      } else {
        // A failure is logged by the store; what it could not save stays pending.
        (void)self->storage().deleteChat(local);
      }
      self->storage().saveChanges();
    }
    self->reloadChats();
  });
}

void ChatListModel::setRoomError(std::optional<QString> error) {
  if (error == roomError_) return;
  roomError_ = std::move(error);
  emit roomErrorChanged();
}

void ChatListModel::dismissRoomError() { setRoomError(std::nullopt); }

}  // namespace kandro::chat
