// The report of a message from the open chat: what the report sheet is
// opened on for a stored message. A forwarded copy is reported against the
// person who first wrote it. In a channel the post is reported, with the
// channel as the room and no user; in a group the message, with its writer
// and the group; in a direct chat the message, with its writer and no room.
// Only in a group or a channel may the user leave it at the end of a report.
//
// Thread safety: pure functions over values; callable from any thread.
#pragma once

#include <optional>
#include <string>

#include "app/store/chat.h"
#include "app/store/chat_message.h"

namespace kandro::chat {

struct MessageReportSubject {
  std::string target;  // "message" or "post"
  std::optional<std::string> user;
  std::optional<std::string> room;
  // The reported message's wire id (none for a message the service does not
  // know).
  std::optional<std::string> messageId;
  friend bool operator==(const MessageReportSubject&, const MessageReportSubject&) = default;
};

MessageReportSubject messageReportSubject(const store::KandroChatMessage& message,
                                          store::ChatKind chatKind, const std::string& peerId);

// Whether the report sheet offers to leave the chat after a sent report.
bool reportOffersLeave(store::ChatKind chatKind);

}  // namespace kandro::chat
