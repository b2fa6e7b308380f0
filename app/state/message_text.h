// Readers of the structured message texts that an incoming one-to-one message
// may carry instead of plain text: action cards and replies, report notices
// and forwarded messages (quotes: app/store/quoted_message_payload.h). Each reader answers no value
// (or the text unchanged) for anything it does not recognise, so a text that merely looks
// structured is stored as it came.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/store/row_types.h"

namespace kandro::state {

struct ActionCardText {
  std::string text;
  std::string actionsJSON;
};

// A text beginning with "{" holding an "actions" object and a "text" string.
std::optional<ActionCardText> actionCardText(const std::string& body);
// A text beginning with "{" holding an "action" object and a "text" string.
std::optional<std::string> actionReplyText(const std::string& body);
// A text beginning with "{" holding a "report" object and a "text" string.
std::optional<std::string> reportCardText(const std::string& body);

struct ForwardedMeta {
  std::string originalMessageId;
  std::string originalSenderId;
  std::optional<std::string> originalSenderName;
  std::optional<std::string> batchId;
  std::optional<std::int64_t> originalTs;  // milliseconds since 1970
};

struct Unwrapped {
  std::optional<ForwardedMeta> forward;
  std::string text;
};

// {"forward": {...}, "text": "..."}: the record and the inner text; otherwise
// no record and the text unchanged.
Unwrapped unwrapForwarded(const std::string& body);

}  // namespace kandro::state
