// Every layout the chat store file has had: the eighteen schema versions
// `ChatSchemaV1` to `ChatSchemaV18` (identifiers 1.0.0 to 18.0.0).
//
// A version lists the entities that make up the store at that version, in
// order. Where an entity's shape differed from the live model, the version
// lists a frozen copy: a column table nested in the namespace of the version
// that declares it (`ChatSchemaV7::kandroChatMessage()`), kept exactly as it
// was released. A copy has the live entity's name, which is the table name, so
// a stage carries the rows of one copy into the next copy of the same name.
// Later copies only ever append columns after the earlier ones.
//
// Frozen copies describe a layout only: their columns have no accessors and
// nothing reads or writes rows through them. Version 18 lists the live models.
//
// In the file, external storage of `avatarData` and the hash modifier of
// `chatId` leave no trace of their own: the contact picture stays in the row,
// and what tells version 15 from version 14 is the compound index over
// (`chatId`, `timestamp`) that version 15 declares.
//
// Thread safety: every description is immutable after its one-time
// construction and may be read from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "app/store/schema.h"

namespace kandro::store {

inline constexpr int kFirstSchemaVersion = 1;
inline constexpr int kLatestSchemaVersion = 18;

// The compound index over (`chatId`, `timestamp`) of the message entity,
// declared from version 15 on.
inline constexpr const char* kMessageTimeIndexName = "KandroChatMessage_chatId_timestamp";

// `ChatSchemaV<n>` for n from 1 to 18; aborts for any other n (a programming
// error: callers check the range first).
const SchemaVersion& chatSchema(int n);

// The raw texts of the nested `MessageKind` and `FileState` of the message
// copy that a version lists, in case order.
struct MessageEnums {
  std::span<const std::string_view> messageKinds;
  std::span<const std::string_view> fileStates;
};
const MessageEnums& messageEnums(int version);

// `init(rawValue:)` of a nested enum: the position of the case whose raw text
// equals `raw` exactly (case-sensitive, whole text), or none.
std::optional<std::size_t> caseFromRawValue(std::span<const std::string_view> cases,
                                            std::string_view raw);

// The frozen copies, in the namespace of the version that declares each.
// Versions 4 and 18 declare none.
namespace ChatSchemaV1 {
const EntityInfo& chat();               // 6 columns
const EntityInfo& kandroChatMessage();  // 12
const EntityInfo& contact();            // 13
}  // namespace ChatSchemaV1
namespace ChatSchemaV2 {
const EntityInfo& chat();  // 7: + unreadCount
}
namespace ChatSchemaV3 {
const EntityInfo& chat();  // 8: + isMuted
}
namespace ChatSchemaV5 {
const EntityInfo& kandroChatMessage();  // 16
}
namespace ChatSchemaV6 {
const EntityInfo& contact();  // 13, avatarData in external storage
}
namespace ChatSchemaV7 {
const EntityInfo& kandroChatMessage();  // 18
}
namespace ChatSchemaV8 {
const EntityInfo& kandroChatMessage();  // 19
const EntityInfo& messageEvent();       // 10
}  // namespace ChatSchemaV8
namespace ChatSchemaV9 {
const EntityInfo& kandroChatMessage();  // 20
}
namespace ChatSchemaV10 {
const EntityInfo& kandroChatMessage();  // 27
}
namespace ChatSchemaV11 {
const EntityInfo& kandroChatMessage();  // 28
}
namespace ChatSchemaV12 {
const EntityInfo& kandroChatMessage();  // 39
const EntityInfo& messageEvent();       // 11
}  // namespace ChatSchemaV12
namespace ChatSchemaV13 {
const EntityInfo& messageEvent();  // 12
}
namespace ChatSchemaV14 {
const EntityInfo& kandroChatMessage();  // 42
}
namespace ChatSchemaV15 {
const EntityInfo& kandroChatMessage();  // 42, with the (chatId, timestamp) index
}
namespace ChatSchemaV16 {
const EntityInfo& kandroChatMessage();  // 43
}
namespace ChatSchemaV17 {
const EntityInfo& kandroChatMessage();  // 44
}

}  // namespace kandro::store
