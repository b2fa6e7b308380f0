// The records that the SDK's callback documents decode into before an event is
// handed to the main thread.
//
// Decoding is strict and the same for every record: the document must be a JSON
// object; keys are matched exactly as written and unknown keys are ignored; a
// required key that is missing or null fails the whole document; an optional
// key that is missing or null is absent; any present value of the wrong type or
// range (a fraction, a negative unsigned number, a number outside 64 bits)
// fails the whole document, nested records included. No field has a default:
// the defaults handlers receive (empty lists, 0) are applied by the delivery.
//
// Strings are std::string (UTF-8), as the chat store keeps them.
//
// Thread safety: plain values and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/client/group_payloads.h"
#include "app/store/media_payload.h"
#include "app/store/row_types.h"
#include "internal/errors/result.h"
#include "internal/json/json_reader.h"

namespace kandro::app {

// The limits of every callback document and of the texts read again from one
// (a group notice's body). The SDK writes each document from one frame, whose
// payload is at most 10 MiB on any transport; with the escapes of its texts
// the document stays under 16 MiB. No record nests deeper than a handful of
// levels. A document over them decodes as malformed.
inline constexpr kandro::json::Limits kCallbackDocumentLimits = kandro::json::kDefaultLimits;

// A document that is not the record it should be (not JSON, not an object, a
// required key missing, a value of the wrong type or range).
KANDRO_SENTINEL inline const Error ErrPayloadDecode =
    errors::sentinel("client: callback document does not decode");

using MediaPayload = store::MediaPayload;

// The activity of a peer shown by the chat screens.
enum class PeerActivity { typing, recordingAudio, recordingVideo };
// The SDK's typing state: 0 none (stopped), 1 typing, 2 recording audio,
// 3 recording video, anything else (negative values too) typing.
std::optional<PeerActivity> peerActivityFromTypingState(int32_t state);

// A message event (edit, vote, reaction, receipt, media, delete, file, hidden,
// shown). Decoding does not compare `kind` with the body's members: every
// member present is decoded and the handler chooses by `kind`.
struct MessageEventPayload {
  struct Edit {
    std::string messageId;
    std::string text;
    std::optional<std::vector<TextEntity>> entities;
    std::optional<std::string> role;
    std::optional<std::vector<MediaPayload>> media;
  };
  struct Vote {
    std::string messageId;
    std::optional<std::vector<int64_t>> options;
    std::optional<bool> open;
  };
  struct Reaction {
    std::string messageId;
    std::string emoji;
    std::optional<bool> remove;
  };
  struct Receipt {
    std::string messageId;
    std::string status;
  };
  // Also the record of `hidden` and `shown`.
  struct Delete {
    std::string messageId;
    std::optional<std::string> role;
  };
  struct File {
    std::string fileId;
    std::optional<std::string> filename;
    std::optional<int64_t> size;
  };
  struct Body {
    std::optional<Edit> edit;
    std::optional<Vote> vote;
    std::optional<Reaction> reaction;
    std::optional<Receipt> receipt;
    std::optional<MediaPayload> media;
    std::optional<Delete> deleteEvent;  // key "delete"
    std::optional<File> file;
    std::optional<Delete> hidden;
    std::optional<Delete> shown;
  };

  std::string sender;
  std::string target;
  std::string messageId;  // the id of the event message itself
  int64_t ts = 0;
  std::string kind;
  Body body;
  std::optional<std::string> security;
};

// The service's delete command for one message; every field required.
struct MessageDeletedPayload {
  std::string commandId;
  uint64_t sequence = 0;
  int64_t ts = 0;
  std::string actor;
  std::string messageId;
  std::string peerId;
  std::string scope;
};

// The service's clear command for one chat; every field required.
struct ChatClearedPayload {
  std::string commandId;
  uint64_t sequence = 0;
  int64_t ts = 0;
  std::string actor;
  std::string peerId;
  std::string scope;
};

// The answer to a password change; every field optional.
struct PasswordChangedPayload {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<int64_t> expiresIn;
  std::optional<std::string> error;
};

// A user search answer; both fields optional.
struct UserSearchResultPayload {
  std::optional<std::vector<std::string>> matches;
  std::optional<std::vector<GroupInfoWire>> channels;
};

// The JSON form of a received message; `ts` in milliseconds since 1970.
struct Payload {
  std::string sender;
  std::string target;
  std::string messageId;
  int64_t ts = 0;
  std::string body;
  std::optional<std::vector<TextEntity>> entities;
  std::optional<std::string> security;
};

// Decoders of the documents' text; ErrPayloadDecode on any failure.
Result<Payload> decodePayload(std::string_view text);
Result<MessageEventPayload> decodeMessageEventPayload(std::string_view text);
// The body alone, as a group event notice carries it.
Result<MessageEventPayload::Body> decodeMessageEventBody(std::string_view text);
Result<MessageDeletedPayload> decodeMessageDeletedPayload(std::string_view text);
Result<ChatClearedPayload> decodeChatClearedPayload(std::string_view text);
Result<PasswordChangedPayload> decodePasswordChangedPayload(std::string_view text);
Result<UserSearchResultPayload> decodeUserSearchResultPayload(std::string_view text);

}  // namespace kandro::app
