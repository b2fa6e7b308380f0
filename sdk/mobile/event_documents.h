// The JSON documents that the event adapters hand to the app: the message
// document, the message-event document and the deleted-message and
// cleared-chat documents. All are compact, keep the key order below, and
// escape strings as the service's encoder does ("<" as \u003c, invalid UTF-8
// as U+FFFD).
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "internal/json/json_reader.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {
class Client;
}

namespace kandro::mobile {

// The security label of a received message: "encrypted" (it carries "e2e"),
// "" for an unencrypted message to a group ("g-" target), else "clear".
std::string securityLabel(const frame::MessageHeader& header);

// {"sender","target","message_id","ts","body"[,"entities"][,"security"]}.
std::string messageJSON(const frame::MessageHeader& header, std::string_view body,
                        const std::string& security);

// {"sender","target","message_id","ts","kind","body"[,"security"]}, the body
// embedded as compact JSON. Fails when the body is not one JSON value.
Result<std::string> messageEventJSON(const frame::MessageHeader& header, std::string_view body,
                                     const std::string& security);

// Every key written, zero values included.
std::string messageDeletedJSON(const frame::MessageDeletedCommand& c);
std::string chatClearedJSON(const frame::ChatClearedCommand& c);

// The limits of a body that a callback document embeds one level down: the
// document stays within what the app's reader takes.
inline constexpr kandro::json::Limits kEmbeddedBodyLimits{kandro::json::kMaxDepth - 1,
                                                          kandro::json::kDefaultLimits.maxBytes};

// `json` compacted (whitespace outside strings removed, strings re-escaped
// as above), or nothing when it is not exactly one valid JSON value within
// kEmbeddedBodyLimits.
std::optional<std::string> compactJson(std::string_view json);

}  // namespace kandro::mobile
