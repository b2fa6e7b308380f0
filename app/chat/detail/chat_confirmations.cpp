#include "app/chat/detail/chat_confirmations.h"

#include "app/texts/localized.h"

namespace kandro::chat {

DeleteMessagesDialog deleteMessagesDialog(store::ChatKind kind, std::size_t selectedIds,
                                          bool canDeleteForEveryone) {
  DeleteMessagesDialog dialog;
  dialog.title = localizedWith("Delete %lld message(s)", QString::number(selectedIds));
  if (kind == store::ChatKind::direct) {
    dialog.forEveryone = true;
    dialog.message = localized(
        "\"Delete for Everyone\" removes the message from every device on both sides and cannot "
        "be undone.");
  } else if (canDeleteForEveryone) {
    dialog.forEveryone = true;
    dialog.message = localized(
        "\"Delete for Everyone\" removes the message for every member and cannot be undone. "
        "\"Delete for Me\" removes it from this device only.");
  } else {
    dialog.message = localized("The message is removed from this device only.");
  }
  return dialog;
}

QString deleteChatMessage(const QString& peer) {
  return localizedWith(
      "\"Delete for Both\" also removes the chat from %@'s devices and cannot be undone.", peer);
}

QString clearMineMessage(const QString& peer) {
  return localizedWith(
      "This removes every message in this chat from your own devices. %@ keeps their copy.", peer);
}

QString clearBothMessage(const QString& peer) {
  return localizedWith(
      "This permanently removes every message in this chat from every device \u2014 yours and "
      "%@'s. This cannot be undone.",
      peer);
}

}  // namespace kandro::chat
