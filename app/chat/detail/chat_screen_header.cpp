// What the open chat's header shows: the title, a room's member line, the
// encryption mark with its actions, and the names of a room's typists.
#include "app/chat/detail/chat_screen_header.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_header_title_model.h"
#include "app/chat/detail/chat_capabilities.h"
#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_notices.h"
#include "app/chat/detail/screen_chat.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {
namespace {

HeaderEncryption headerOf(const store::ChatPtr& chat, const ChatEncryption* encryption,
                          ScreenRooms* rooms) {
  if (!chat) return {};
  const ChatTraits traits = ChatTraits::of(*chat);
  const std::string device = encryption ? encryption->deviceState().toStdString() : "";
  const auto peer =
      encryption ? peerEncryptionState(traits, chat->peerKandroId(), encryption->peerStates())
                 : std::nullopt;
  const bool room = traits.kind != store::ChatKind::direct;
  const bool encrypted = room && rooms && rooms->isRoomEncrypted(chat->peerKandroId());
  // The verified seal is read by the title from the verify store.
  return headerEncryption(traits.kind, peer, device, encrypted, false);
}

}  // namespace

ChatScreenHeader::ChatScreenHeader(const ScreenChat& screen, QObject* parent,
                                   const ChatEncryptionFeed& encryption)
    : QObject(parent), screen_(screen), encryption_(encryption) {}

QString ChatScreenHeader::title() const {
  const store::ChatPtr& chat = screen_.chat();
  return chat ? QString::fromStdString(chat->title()) : QString();
}

QString ChatScreenHeader::roomLine() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return {};
  return headerRoomLine(chat->kind(), chat->groupMembers()).value_or(QString());
}

QVariant ChatScreenHeader::headerEncrypted() const {
  if (peerDeleted()) return {};
  const auto mark =
      headerOf(screen_.chat(), encryption_.source(), screen_.roomsService()).encrypted;
  return mark ? QVariant(*mark) : QVariant();
}

bool ChatScreenHeader::headerActions() const {
  return !peerDeleted() &&
         headerOf(screen_.chat(), encryption_.source(), screen_.roomsService()).actions;
}

bool ChatScreenHeader::peerDeleted() const {
  const store::ChatPtr& chat = screen_.chat();
  ChatViewModel* vm = screen_.chatViewModel();
  if (!chat || chat->kind() != store::ChatKind::direct || !vm) return false;
  return vm->profileStore().peers().isDeleted(QString::fromStdString(chat->peerKandroId()));
}

QString ChatScreenHeader::headerTitle() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return {};
  return peerDeleted() ? screen_.chatViewModel()->profileStore().peers().chatTitle(*chat) : title();
}

QString ChatScreenHeader::typingName(const QString& id) const {
  state::AppViewModel* app = screen_.appViewModel();
  if (!app) return id;
  return chat::typingName(app->contacts(), id.toStdString());
}

}  // namespace kandro::chat
