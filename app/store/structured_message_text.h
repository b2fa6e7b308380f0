// The structured texts a chat message may carry instead of plain text: an
// action card (a message with answer buttons, only ever received), the reply
// to one (sent as an ordinary text) and a report notice. Each is a JSON object
// with a marker member ("actions", "action" or "report") and a "text" string.
//
// A text is looked at only when its very first character is "{" and it holds
// the marker in double quotes; anything a reader does not recognise is not of
// its kind, and the caller keeps the text as it came. Encoders write compact
// JSON and leave absent optional members out. The card's own coding is
// ActionCard::decode and ActionCard::jsonString (row_types.h).
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "app/store/row_types.h"

namespace kandro::store {

struct ActionCardText {
  std::string text;         // shown as the message body
  std::string actionsJSON;  // the "actions" object, encoded again
};

// {"actions":{...},"text":"..."}; the "actions" object need not decode as a
// card (the row then shows no buttons).
std::optional<ActionCardText> actionCardText(const std::string& text);
// {"action":{...},"text":"..."}: the "text".
std::optional<std::string> actionReplyText(const std::string& text);
// {"report":{...},"text":"..."}: the "text".
std::optional<std::string> reportCardText(const std::string& text);

// {"action":{"of":of,"id":id},"text":text}; none when a string is not
// valid UTF-8.
std::optional<std::string> actionReplyJSON(const std::string& of, const std::string& id,
                                           const std::string& text);
// The reply to a stored card's only item; none without a card, for one that
// does not decode or for one with other than exactly one item.
std::optional<std::string> actionReplyJSON(const std::optional<std::string>& cardJSON);

}  // namespace kandro::store
