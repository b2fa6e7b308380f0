// The frozen copies of the chat store's entities.
//
// Each entity's history is written out once, as the columns of its last
// frozen copy in declaration order; every earlier copy is a prefix of that
// list, since versions only ever append columns. These lists are released
// file formats: never edit a column here, add a new copy instead.
#include <cstddef>
#include <span>

#include "app/store/schema_history.h"

namespace kandro::store {
namespace {

struct FrozenColumn {
  const char* name;
  SqlType type;
  bool nullable;
};

constexpr SqlType kUuid = SqlType::Text;
constexpr SqlType kText = SqlType::Text;
constexpr SqlType kInt = SqlType::Integer;
constexpr SqlType kBool = SqlType::Integer;
constexpr SqlType kDate = SqlType::Real;
constexpr SqlType kData = SqlType::Blob;
constexpr SqlType kTextList = SqlType::Text;  // a JSON array of texts

// `ChatSchemaV3.Chat`; versions 1 and 2 hold its first 6 and 7 columns.
constexpr FrozenColumn kChatHistory[] = {
    {"id", kUuid, false},         {"peerKandroId", kText, false}, {"contactId", kUuid, true},
    {"title", kText, false},      {"lastMessageAt", kDate, true}, {"createdAt", kDate, false},
    {"unreadCount", kInt, false}, {"isMuted", kBool, false},
};

// `ChatSchemaV1.Contact` and `ChatSchemaV6.Contact` (the same columns).
constexpr FrozenColumn kContactHistory[] = {
    {"id", kUuid, false},
    {"kandroId", kText, false},
    {"givenName", kText, true},
    {"familyName", kText, true},
    {"middleName", kText, true},
    {"organizationName", kText, true},
    {"jobTitle", kText, true},
    {"phoneNumbers", kTextList, false},
    {"emailAddresses", kTextList, false},
    {"notes", kText, true},
    {"avatarData", kData, true},
    {"cnIdentifier", kText, true},
    {"createdAt", kDate, false},
};

// `ChatSchemaV17.KandroChatMessage`; the earlier message copies are prefixes.
// `kind` and `fileState` hold their enum's raw text.
constexpr FrozenColumn kMessageHistory[] = {
    {"id", kUuid, false},
    {"chatId", kUuid, false},
    {"kind", kText, false},
    {"senderKandroId", kText, false},
    {"isOutgoing", kBool, false},
    {"body", kText, true},
    {"fileName", kText, true},
    {"fileSize", kInt, true},
    {"filePath", kText, true},
    {"fileId", kText, true},
    {"fileState", kText, false},
    {"timestamp", kDate, false},
    // 5
    {"messageId", kText, true},
    {"forwardedOriginalMessageId", kText, true},
    {"forwardedOriginalSenderId", kText, true},
    {"forwardedOriginalSenderName", kText, true},
    // 7
    {"forwardedBatchId", kText, true},
    {"forwardedOriginalTimestamp", kDate, true},
    // 8, 9
    {"editedAt", kDate, true},
    {"pendingSince", kDate, true},
    // 10
    {"mediaType", kText, true},
    {"mediaMime", kText, true},
    {"mediaWidth", kInt, true},
    {"mediaHeight", kInt, true},
    {"mediaDurationMs", kInt, true},
    {"mediaThumb", kData, true},
    {"mediaExpiresAt", kDate, true},
    // 11
    {"quotedJSON", kText, true},
    // 12
    {"seq", kInt, true},
    {"entitiesJSON", kText, true},
    {"mediaSpoiler", kBool, true},
    {"mediaStore", kText, true},
    {"systemKind", kText, true},
    {"forwardedOriginalChatId", kText, true},
    {"forwardedOriginalChatName", kText, true},
    {"pointerState", kText, true},
    {"pointerJSON", kText, true},
    {"reactionCountsJSON", kText, true},
    {"myReactionsJSON", kText, true},
    // 14 (first listed by 13)
    {"pollJSON", kText, true},
    {"voteCountsJSON", kText, true},
    {"myVotesJSON", kText, true},
    // 16, 17
    {"sealedMediaJSON", kText, true},
    {"sendFailure", kText, true},
};

// `ChatSchemaV13.MessageEvent`; versions 8 and 12 hold its first 10 and 11.
constexpr FrozenColumn kMessageEventHistory[] = {
    {"id", kUuid, false},
    {"peerKandroId", kText, false},
    {"eventId", kText, false},
    {"targetMessageId", kText, false},
    {"senderKandroId", kText, false},
    {"kind", kText, false},
    {"text", kText, true},
    {"emoji", kText, true},
    {"remove", kBool, false},
    {"timestamp", kDate, false},
    {"targetTimestamp", kDate, true},
    {"entitiesJSON", kText, true},
};

// Rows carried into a version that appends a non-optional column read the
// value the app gives a new chat: no unread messages, not muted.
std::optional<Value> carriedDefault(const char* entity, const char* column) {
  const std::string_view e(entity), c(column);
  if (e == "Chat" && (c == "unreadCount" || c == "isMuted")) return Value(std::int64_t{0});
  return std::nullopt;
}

EntityInfo frozenCopy(const char* name, std::span<const FrozenColumn> history, std::size_t count,
                      bool messageTimeIndex = false) {
  EntityInfo e;
  e.name = name;
  for (const FrozenColumn& c : history.first(count)) {
    e.columns.push_back(
        ColumnInfo{c.name, c.type, c.nullable, carriedDefault(name, c.name), {}, {}});
  }
  if (messageTimeIndex) e.indexes.push_back({kMessageTimeIndexName, {"chatId", "timestamp"}});
  return e;
}

}  // namespace

namespace ChatSchemaV1 {
const EntityInfo& chat() {
  static const EntityInfo e = frozenCopy("Chat", kChatHistory, 6);
  return e;
}
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 12);
  return e;
}
const EntityInfo& contact() {
  static const EntityInfo e = frozenCopy("Contact", kContactHistory, 13);
  return e;
}
}  // namespace ChatSchemaV1

namespace ChatSchemaV2 {
const EntityInfo& chat() {
  static const EntityInfo e = frozenCopy("Chat", kChatHistory, 7);
  return e;
}
}  // namespace ChatSchemaV2

namespace ChatSchemaV3 {
const EntityInfo& chat() {
  static const EntityInfo e = frozenCopy("Chat", kChatHistory, 8);
  return e;
}
}  // namespace ChatSchemaV3

namespace ChatSchemaV5 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 16);
  return e;
}
}  // namespace ChatSchemaV5

namespace ChatSchemaV6 {
// The external-storage option of `avatarData` changes nothing in the table.
const EntityInfo& contact() {
  static const EntityInfo e = frozenCopy("Contact", kContactHistory, 13);
  return e;
}
}  // namespace ChatSchemaV6

namespace ChatSchemaV7 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 18);
  return e;
}
}  // namespace ChatSchemaV7

namespace ChatSchemaV8 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 19);
  return e;
}
const EntityInfo& messageEvent() {
  static const EntityInfo e = frozenCopy("MessageEvent", kMessageEventHistory, 10);
  return e;
}
}  // namespace ChatSchemaV8

namespace ChatSchemaV9 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 20);
  return e;
}
}  // namespace ChatSchemaV9

namespace ChatSchemaV10 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 27);
  return e;
}
}  // namespace ChatSchemaV10

namespace ChatSchemaV11 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 28);
  return e;
}
}  // namespace ChatSchemaV11

namespace ChatSchemaV12 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 39);
  return e;
}
const EntityInfo& messageEvent() {
  static const EntityInfo e = frozenCopy("MessageEvent", kMessageEventHistory, 11);
  return e;
}
}  // namespace ChatSchemaV12

namespace ChatSchemaV13 {
const EntityInfo& messageEvent() {
  static const EntityInfo e = frozenCopy("MessageEvent", kMessageEventHistory, 12);
  return e;
}
}  // namespace ChatSchemaV13

namespace ChatSchemaV14 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 42);
  return e;
}
}  // namespace ChatSchemaV14

namespace ChatSchemaV15 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 42, true);
  return e;
}
}  // namespace ChatSchemaV15

namespace ChatSchemaV16 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 43, true);
  return e;
}
}  // namespace ChatSchemaV16

namespace ChatSchemaV17 {
const EntityInfo& kandroChatMessage() {
  static const EntityInfo e = frozenCopy("KandroChatMessage", kMessageHistory, 44, true);
  return e;
}
}  // namespace ChatSchemaV17

}  // namespace kandro::store
