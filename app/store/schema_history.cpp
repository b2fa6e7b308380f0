// The eighteen versions' models lists and the raw texts of the message enums.
#include <array>
#include <cstdlib>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/message_event.h"
#include "app/store/post_attachment.h"
#include "app/store/schema_history.h"

namespace kandro::store {
namespace {

std::array<SchemaVersion, kLatestSchemaVersion> makeVersions() {
  // Live models that earlier versions list where their shape equals the live one.
  const EntityInfo* chat = &Chat::entity();
  const EntityInfo* contact = &Contact::entity();
  const EntityInfo* calls = &CallHistoryEntry::entity();
  const EntityInfo* events = &MessageEvent::entity();
  const EntityInfo* posts = &PostAttachment::entity();
  const EntityInfo* chatV3 = &ChatSchemaV3::chat();
  const EntityInfo* contactV6 = &ChatSchemaV6::contact();
  return {{
      {1, {&ChatSchemaV1::chat(), &ChatSchemaV1::kandroChatMessage(), &ChatSchemaV1::contact()}},
      {2, {&ChatSchemaV2::chat(), &ChatSchemaV1::kandroChatMessage(), contactV6}},
      {3, {chatV3, &ChatSchemaV1::kandroChatMessage(), contactV6}},
      {4, {chatV3, &ChatSchemaV1::kandroChatMessage(), contactV6, calls}},
      {5, {chatV3, &ChatSchemaV5::kandroChatMessage(), contactV6, calls}},
      {6, {chatV3, &ChatSchemaV7::kandroChatMessage(), contactV6, calls}},
      {7, {chatV3, &ChatSchemaV7::kandroChatMessage(), contact, calls}},
      {8,
       {chatV3, &ChatSchemaV8::kandroChatMessage(), contact, calls, &ChatSchemaV8::messageEvent()}},
      {9,
       {chatV3, &ChatSchemaV9::kandroChatMessage(), contact, calls,
        &ChatSchemaV12::messageEvent()}},
      {10,
       {chatV3, &ChatSchemaV10::kandroChatMessage(), contact, calls,
        &ChatSchemaV12::messageEvent()}},
      {11,
       {chatV3, &ChatSchemaV11::kandroChatMessage(), contact, calls,
        &ChatSchemaV12::messageEvent()}},
      {12,
       {chat, &ChatSchemaV12::kandroChatMessage(), contact, calls, &ChatSchemaV12::messageEvent(),
        posts}},
      {13,
       {chat, &ChatSchemaV14::kandroChatMessage(), contact, calls, &ChatSchemaV13::messageEvent(),
        posts}},
      {14, {chat, &ChatSchemaV14::kandroChatMessage(), contact, calls, events, posts}},
      {15, {chat, &ChatSchemaV15::kandroChatMessage(), contact, calls, events, posts}},
      {16, {chat, &ChatSchemaV16::kandroChatMessage(), contact, calls, events, posts}},
      {17, {chat, &ChatSchemaV17::kandroChatMessage(), contact, calls, events, posts}},
      {18, {chat, &KandroChatMessage::entity(), contact, calls, events, posts}},
  }};
}

constexpr std::string_view kKinds[] = {"text", "fileNotif", "fileReady", "media", "post", "system"};
constexpr std::string_view kFileStates[] = {"idle", "downloading", "uploaded", "done"};

}  // namespace

const SchemaVersion& chatSchema(int n) {
  static const std::array<SchemaVersion, kLatestSchemaVersion> versions = makeVersions();
  if (n < kFirstSchemaVersion || n > kLatestSchemaVersion) std::abort();
  return versions[static_cast<std::size_t>(n - 1)];
}

const MessageEnums& messageEnums(int version) {
  // Versions 1 to 9 know three kinds, 10 and 11 add "media", 12 on "post" and
  // "system"; the file states never changed.
  static const MessageEnums early{std::span(kKinds).first(3), kFileStates};
  static const MessageEnums media{std::span(kKinds).first(4), kFileStates};
  static const MessageEnums late{kKinds, kFileStates};
  if (version < kFirstSchemaVersion || version > kLatestSchemaVersion) std::abort();
  if (version <= 9) return early;
  if (version <= 11) return media;
  return late;
}

std::optional<std::size_t> caseFromRawValue(std::span<const std::string_view> cases,
                                            std::string_view raw) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i] == raw) return i;
  }
  return std::nullopt;
}

}  // namespace kandro::store
