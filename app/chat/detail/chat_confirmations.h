// The four confirmations that guard deleting a chat, clearing its history
// and deleting messages: the scope texts each button hands on, whether
// deleting messages for everyone is allowed, and the texts of each dialog.
//
// Thread safety: pure functions over values; callable from any thread (the
// texts are looked up in the app-language bundle, which is).
#pragma once

#include <cstddef>

#include <QString>

#include "app/chat/detail/chat_capabilities.h"

namespace kandro::chat {

// Scopes of "Delete Chat".
inline constexpr const char* kDeleteChatForMe = "delete_for_me";
inline constexpr const char* kDeleteChatForBoth = "delete_for_both";
// Scopes of the two clear alerts and of the message dialog.
inline constexpr const char* kForMe = "for_me";
inline constexpr const char* kForBoth = "for_both";
inline constexpr const char* kForEveryone = "for_everyone";

// Whether the selected messages may be deleted for everyone: the managers
// of a live channel; in a live group its owner and admins, and any member
// for a selection of nothing but the member's own stored messages.
// `outgoingOfStored()` gives `isOutgoing` of each stored message of the
// selection (ids without a stored message give nothing); it is asked last,
// and only for a live group member without a special role.
template <typename OutgoingOfStored>
bool canDeleteForEveryone(const ChatTraits& chat, OutgoingOfStored&& outgoingOfStored) {
  if (managesChannel(chat)) return true;
  if (chat.kind != store::ChatKind::group) return false;
  if (chat.groupState) return false;
  if (chat.groupRole == "owner" || chat.groupRole == "admin") return true;
  const auto outgoing = outgoingOfStored();
  if (outgoing.empty()) return false;
  for (const bool own : outgoing) {
    if (!own) return false;
  }
  return true;
}

// The message dialog as it is built for the current selection.
struct DeleteMessagesDialog {
  // "Delete %lld message(s)" with the number of selected ids.
  QString title;
  // "Delete for Everyone" is offered.
  bool forEveryone = false;
  QString message;
};

// A direct chat always offers deleting for everyone; a room only when
// `canDeleteForEveryone` holds (not consulted for a direct chat).
DeleteMessagesDialog deleteMessagesDialog(store::ChatKind kind, std::size_t selectedIds,
                                          bool canDeleteForEveryone);

// The messages of "Delete Chat", "Clear My History" and "Clear History for
// Both", naming the chat's peer id (a room's id for a group or channel).
QString deleteChatMessage(const QString& peer);
QString clearMineMessage(const QString& peer);
QString clearBothMessage(const QString& peer);

}  // namespace kandro::chat
