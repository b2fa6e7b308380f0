// Which actions the open chat screen hands to an entry of its message list:
// a single message or a batch of messages forwarded together. The rows
// decide how an action is presented (the menu leaves out what does not apply
// to the message, see app/chat/rows/message_menu.h); what is decided here is
// whether the screen offers it at all, from the chat's kind, group state and
// role and the message's kind and wire id. Every test is made afresh each
// time an entry is built, so a chat that changes state offers other actions
// on the next build.
//
// Thread safety: pure functions over values; callable from any thread.
#pragma once

#include <string>
#include <vector>

#include "app/chat/detail/chat_capabilities.h"

namespace kandro::chat {

// The fields of a row that the tests read.
struct EntryMessage {
  // "text", "fileNotif", "fileReady", "media" or "system".
  std::string kind;
  bool hasWireId = false;
  // The row carries a delivery mark (the user's own sent messages do).
  bool hasDeliveryMark = false;
};

struct EntryActions {
  bool select = false;  // the long press: selection mode with this entry
  bool forward = false;
  bool remove = false;
  bool report = false;
  bool resend = false;
  bool edit = false;
  bool react = false;  // the quick reactions and the full picker
  bool vote = false;
  bool quote = false;
  friend bool operator==(const EntryActions&, const EntryActions&) = default;
};

// Whether a message may be reported: it has no delivery mark, it has a wire
// id, the service names a moderation account, and it is not a system line;
// tested in that order.
bool messageReportable(const EntryMessage& message, bool moderationNamed);

// The actions of a single message's row.
EntryActions messageEntryActions(const ChatTraits& chat, const EntryMessage& message,
                                 bool moderationNamed);
// The actions of a forwarded batch's card: selecting, forwarding and
// deleting it as a whole, where messages may be selected.
EntryActions batchEntryActions(const ChatTraits& chat);

// The names of the offered actions (the table of message actions in
// app/chat/rows/message_menu.h names them), in a fixed order: select,
// forward, delete, report, resend, edit, react, vote, quote.
std::vector<std::string> actionNames(const EntryActions& actions);

}  // namespace kandro::chat
