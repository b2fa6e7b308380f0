// The message header and the chat-level records: delivery receipts, presence,
// typing, deletes and clears, room requests and the server's announced limits.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/frame/json_record.h"
#include "pkg/frame/records_events.h"
#include "pkg/frame/records_group.h"

namespace kandro::frame {

// The header of every message payload (frame types 3, 21 and 113), in front
// of the 0x1E byte.
struct MessageHeader {
  std::string MessageID{};
  uint64_t Sequence = 0;
  int64_t Timestamp = 0;
  std::string SenderID{};
  std::string TargetID{};
  bool Persistent = false;
  std::string Kind{};
  bool Retransmit = false;
  std::vector<TextEntity> Entities{};
  std::string E2E{};
  std::string ReceiptStatus{};
  std::string MediaType{};
  std::optional<GroupClear> Group{};

  static constexpr std::string_view kJsonName = "MessageHeader";
  static constexpr auto jsonFields() {
    using R = MessageHeader;
    return std::tuple{omitEmpty("message_id", &R::MessageID),
                      omitEmpty("sequence", &R::Sequence),
                      omitEmpty("ts", &R::Timestamp),
                      omitEmpty("from", &R::SenderID),
                      omitEmpty("to", &R::TargetID),
                      omitEmpty("persistent", &R::Persistent),
                      omitEmpty("kind", &R::Kind),
                      omitEmpty("retransmit", &R::Retransmit),
                      omitEmpty("entities", &R::Entities),
                      omitEmpty("e2e", &R::E2E),
                      omitEmpty("receipt_status", &R::ReceiptStatus),
                      omitEmpty("media_type", &R::MediaType),
                      omitEmpty("group", &R::Group)};
  }
  bool operator==(const MessageHeader&) const = default;
};

// Frame type 14, from the server. Status 128 marks a refused message.
struct DeliveryReceipt {
  std::string MessageID{};
  uint8_t Status = 0;
  int64_t Timestamp = 0;
  std::string Error{};
  uint64_t Seq = 0;

  static constexpr std::string_view kJsonName = "DeliveryReceipt";
  static constexpr auto jsonFields() {
    using R = DeliveryReceipt;
    return std::tuple{omitEmpty("message_id", &R::MessageID), omitEmpty("status", &R::Status),
                      omitEmpty("ts", &R::Timestamp), omitEmpty("error", &R::Error),
                      omitEmpty("seq", &R::Seq)};
  }
  bool operator==(const DeliveryReceipt&) const = default;
};

// Frame type 22, both ways.
struct PresenceStatus {
  std::string UserID{};
  bool Online = false;
  int64_t LastSeen = 0;
  std::string Device{};
  std::string Status{};
  std::string Query{};

  static constexpr std::string_view kJsonName = "PresenceStatus";
  static constexpr auto jsonFields() {
    using R = PresenceStatus;
    return std::tuple{omitEmpty("user_id", &R::UserID),     omitEmpty("online", &R::Online),
                      omitEmpty("last_seen", &R::LastSeen), omitEmpty("device", &R::Device),
                      omitEmpty("status", &R::Status),      omitEmpty("query", &R::Query)};
  }
  bool operator==(const PresenceStatus&) const = default;
};

// Frame type 23; typing is written even when false.
struct TypingIndicator {
  std::string RoomID{};
  std::string To{};
  std::string UserID{};
  bool Typing = false;
  std::string Activity{};

  static constexpr std::string_view kJsonName = "TypingIndicator";
  static constexpr auto jsonFields() {
    using R = TypingIndicator;
    return std::tuple{omitEmpty("room_id", &R::RoomID), omitEmpty("to", &R::To),
                      omitEmpty("user_id", &R::UserID), always("typing", &R::Typing),
                      omitEmpty("activity", &R::Activity)};
  }
  bool operator==(const TypingIndicator&) const = default;
};

// Frame type 26.
struct MessageDeletePayload {
  std::string MessageID{};
  std::string PeerID{};
  std::string Scope{};
  std::string MediaType{};

  static constexpr std::string_view kJsonName = "MessageDeletePayload";
  static constexpr auto jsonFields() {
    using R = MessageDeletePayload;
    return std::tuple{always("message_id", &R::MessageID), always("peer_id", &R::PeerID),
                      always("scope", &R::Scope), omitEmpty("media_type", &R::MediaType)};
  }
  bool operator==(const MessageDeletePayload&) const = default;
};

// Frame type 27, from the server.
struct MessageDeletedCommand {
  std::string CommandID{};
  uint64_t Sequence = 0;
  int64_t Timestamp = 0;
  std::string Actor{};
  std::string MessageID{};
  std::string PeerID{};
  std::string Scope{};

  static constexpr std::string_view kJsonName = "MessageDeletedCommand";
  static constexpr auto jsonFields() {
    using R = MessageDeletedCommand;
    return std::tuple{always("command_id", &R::CommandID), always("sequence", &R::Sequence),
                      always("ts", &R::Timestamp),         always("actor", &R::Actor),
                      always("message_id", &R::MessageID), always("peer_id", &R::PeerID),
                      always("scope", &R::Scope)};
  }
  bool operator==(const MessageDeletedCommand&) const = default;
};

// Frame type 28.
struct ChatClearPayload {
  std::string PeerID{};
  std::string Scope{};

  static constexpr std::string_view kJsonName = "ChatClearPayload";
  static constexpr auto jsonFields() {
    using R = ChatClearPayload;
    return std::tuple{always("peer_id", &R::PeerID), always("scope", &R::Scope)};
  }
  bool operator==(const ChatClearPayload&) const = default;
};

// Frame type 29, from the server.
struct ChatClearedCommand {
  std::string CommandID{};
  uint64_t Sequence = 0;
  int64_t Timestamp = 0;
  std::string Actor{};
  std::string PeerID{};
  std::string Scope{};

  static constexpr std::string_view kJsonName = "ChatClearedCommand";
  static constexpr auto jsonFields() {
    using R = ChatClearedCommand;
    return std::tuple{always("command_id", &R::CommandID), always("sequence", &R::Sequence),
                      always("ts", &R::Timestamp),         always("actor", &R::Actor),
                      always("peer_id", &R::PeerID),       always("scope", &R::Scope)};
  }
  bool operator==(const ChatClearedCommand&) const = default;
};

// Frame type 31.
struct CreateRoomPayload {
  std::string RoomID{};
  std::string Name{};
  std::string Description{};
  std::string Type{};

  static constexpr std::string_view kJsonName = "CreateRoomPayload";
  static constexpr auto jsonFields() {
    using R = CreateRoomPayload;
    return std::tuple{always("room_id", &R::RoomID), omitEmpty("name", &R::Name),
                      omitEmpty("desc", &R::Description), omitEmpty("type", &R::Type)};
  }
  bool operator==(const CreateRoomPayload&) const = default;
};

// Frame type 32. An absent name or description means unchanged; a present
// empty one is written ("name":"") and clears it.
struct RoomUpdateMetaPayload {
  std::string RoomID{};
  std::optional<std::string> Name{};
  std::optional<std::string> Description{};

  static constexpr std::string_view kJsonName = "RoomUpdateMetaPayload";
  static constexpr auto jsonFields() {
    using R = RoomUpdateMetaPayload;
    return std::tuple{always("room_id", &R::RoomID), omitEmpty("name", &R::Name),
                      omitEmpty("desc", &R::Description)};
  }
  bool operator==(const RoomUpdateMetaPayload&) const = default;
};

// Frame type 33.
struct RoomKickPayload {
  std::string RoomID{};
  std::string UserID{};
  std::string Reason{};

  static constexpr std::string_view kJsonName = "RoomKickPayload";
  static constexpr auto jsonFields() {
    using R = RoomKickPayload;
    return std::tuple{always("room_id", &R::RoomID), always("user_id", &R::UserID),
                      omitEmpty("reason", &R::Reason)};
  }
  bool operator==(const RoomKickPayload&) const = default;
};

// Frame type 34.
struct RoomRoleChangePayload {
  std::string RoomID{};
  std::string UserID{};
  std::string NewRole{};

  static constexpr std::string_view kJsonName = "RoomRoleChangePayload";
  static constexpr auto jsonFields() {
    using R = RoomRoleChangePayload;
    return std::tuple{always("room_id", &R::RoomID), always("user_id", &R::UserID),
                      always("new_role", &R::NewRole)};
  }
  bool operator==(const RoomRoleChangePayload&) const = default;
};

// Frame type 35.
struct RoomDeletePayload {
  std::string RoomID{};

  static constexpr std::string_view kJsonName = "RoomDeletePayload";
  static constexpr auto jsonFields() {
    return std::tuple{always("room_id", &RoomDeletePayload::RoomID)};
  }
  bool operator==(const RoomDeletePayload&) const = default;
};

// The server's limits in its HELLO (key "limits"); 0 means not announced.
struct HelloLimits {
  int64_t ProfileMediaItems = 0;
  int64_t BlockedUsers = 0;

  static constexpr std::string_view kJsonName = "HelloLimits";
  static constexpr auto jsonFields() {
    using R = HelloLimits;
    return std::tuple{omitEmpty("profile_media_items", &R::ProfileMediaItems),
                      omitEmpty("blocked_users", &R::BlockedUsers)};
  }
  bool operator==(const HelloLimits&) const = default;
};

}  // namespace kandro::frame
