// The JSON forms of what text messages carry on the wire and in stored rows:
// formatting entities and the content report document. Quotes, forwards and
// action cards have their own codecs in app/store (quoted_message_payload.h,
// forwarded_message_payload.h, structured_message_text.h).
//
// Encoders write compact JSON with snake_case keys and leave absent optional
// fields out. Decoders answer none for text that does not decode.
//
// Thread safety: value types and pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store/forwarded_origin.h"
#include "app/store/quoted_message_payload.h"
#include "app/store/row_types.h"
#include "app/store/structured_message_text.h"
#include "app/text/rich_text_value.h"

namespace kandro::chat {

using store::ActionCard;
using store::ActionItem;
using store::ForwardedMeta;
using store::QuotedMessagePayload;
using store::QuoteItem;
using store::TextEntity;

// The composer's value: text and its formatting.
using text::RichTextValue;

// The JSON array of the entities as the SDK's formatted sends take them
// (store::encodeTextEntities); "" for an empty list.
std::string entitiesJSON(const std::vector<TextEntity>& entities);
std::optional<std::vector<TextEntity>> decodeEntities(const std::string& json);

// The wire text of a message: the quote payload when `quotes` is not empty,
// the typed text when it is or when the payload cannot be encoded.
std::string quotingWireText(const std::vector<QuoteItem>& quotes, const std::string& text);

struct ContentReport {
  std::string target;
  std::optional<std::string> user;
  std::optional<std::string> room;
  std::optional<std::string> messageId;
  std::optional<std::int64_t> sentAt;
  std::string reason;
  std::optional<std::string> comment;
  std::vector<std::string> forwards;  // always written
  std::optional<std::string> thumb;
  std::optional<std::string> app;
};
std::string contentReportJSON(const ContentReport& report);

}  // namespace kandro::chat
