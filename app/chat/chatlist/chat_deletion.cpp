#include "app/chat/chatlist/chat_deletion.h"

#include <QPointer>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::chat {

namespace {

constexpr const char* kDeleteForMe = "delete_for_me";

}  // namespace

ChatDeletion::ChatDeletion(ChatListModel& list) : QObject(&list), list_(list) {}

void ChatDeletion::requestDelete(const QString& chatId) {
  const store::ChatPtr chat = list_.chatById(chatId);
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

QString ChatDeletion::deleteAlertTitle() const {
  return deleteAlertText(chatToDelete_.get()).title;
}

QString ChatDeletion::deleteAlertMessage() const {
  return deleteAlertText(chatToDelete_.get()).message;
}

void ChatDeletion::dismissDeleteAlert() {
  if (!deleteAlertShown_) return;
  // The chat stays remembered until the next request replaces it.
  deleteAlertShown_ = false;
  emit deleteAlertChanged();
}

void ChatDeletion::confirmDelete() {
  if (!deleteAlertShown_) return;
  dismissDeleteAlert();
  if (chatToDelete_) deleteChat(chatToDelete_);
}

void ChatDeletion::deleteChat(const store::ChatPtr& chat) {
  if (ChatViewModel* chatVM = list_.chatViewModel()) {
    chatVM->actions().clearChat(chat, kDeleteForMe);
  } else {
    // Without a chat view model only the local part can happen.
    // A failure is logged by the store; what it could not save stays pending.
    (void)list_.storage().deleteChat(chat);
  }
  if (chat->kind() != store::ChatKind::direct) list_.storage().saveChanges();
  list_.refresh();
}

QString ChatDeletion::closeAlertTitle() const { return closeAlertText(roomToClose_.get()).title; }

QString ChatDeletion::closeAlertMessage() const {
  return closeAlertText(roomToClose_.get()).message;
}

QString ChatDeletion::closeAlertConfirm() const {
  return closeAlertText(roomToClose_.get()).confirm;
}

void ChatDeletion::dismissCloseAlert() {
  if (!roomToClose_) return;
  roomToClose_.reset();
  emit closeAlertChanged();
}

void ChatDeletion::confirmClose() {
  const store::ChatPtr chat = roomToClose_;
  if (!chat) return;
  // Whether the user owns the room is read before the alert lets go of it.
  const bool deleteForEveryone = ownsOpenRoom(*chat);
  dismissCloseAlert();
  closeRoom(chat, deleteForEveryone);
}

RoomActions* ChatDeletion::roomActions() const {
  if (roomActions_) return roomActions_;
  state::AppViewModel* app = list_.appViewModel();
  return app ? dynamic_cast<RoomActions*>(app->groupHost()) : nullptr;
}

void ChatDeletion::closeRoom(const store::ChatPtr& chat, bool deleteForEveryone) {
  const std::string roomId = chat->peerKandroId();
  RoomActions* actions = roomActions();
  if (!actions) {
    // No group service in this build: say so instead of pretending.
    setRoomError(localized("Groups are not available in this version."));
    list_.refresh();
    return;
  }
  QPointer<ChatDeletion> self(this);
  if (deleteForEveryone) {
    actions->deleteRoom(roomId, [self](std::optional<QString> failure) {
      if (!self) return;
      // A success clears an error still shown from before.
      self->setRoomError(std::move(failure));
      self->list_.refresh();
    });
    return;
  }
  // The group service lives as long as the app, so its texts are there
  // when the leave ends.
  actions->leaveRoom(roomId, [self, roomId, actions](std::optional<std::string> failure) {
    if (!self) return;
    if (failure) {
      self->setRoomError(actions->failureText(*failure));
    } else if (const store::ChatPtr local = self->list_.storage().chats().chat(roomId)) {
      if (ChatViewModel* chatVM = self->list_.chatViewModel()) {
        chatVM->actions().clearChat(local, kDeleteForMe);
      } else {
        // A failure is logged by the store; what it could not save stays pending.
        (void)self->list_.storage().deleteChat(local);
      }
      self->list_.storage().saveChanges();
    }
    self->list_.refresh();
  });
}

void ChatDeletion::setRoomError(std::optional<QString> error) {
  if (error == roomError_) return;
  roomError_ = std::move(error);
  emit roomErrorChanged();
}

void ChatDeletion::dismissRoomError() { setRoomError(std::nullopt); }

}  // namespace kandro::chat
