// The records the group part hands to its callers: a received group message,
// the result of a sync, a page of history, and an answer that carries the
// server's values together with the error (a refusal still returns what the
// refusing reply held).
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

// One group message as delivered to the app; the body is a private copy.
struct GroupMessage {
  frame::MessageHeader Header;
  std::vector<uint8_t> Body;
};

// A group operation's values with its outcome.
template <typename T>
struct GroupAnswer {
  T value{};
  Status err;
};

// The answer of a group request sent without waiting: the new request id,
// also when sending it failed.
struct GroupRequestSent {
  std::string reqID;
  Status err;
};

struct GroupSync {
  bool More = false;
  std::map<std::string, int64_t> Streams;
  std::vector<std::string> Behind, Gone, Deleted;
};

struct GroupMembersPage {
  std::vector<frame::GroupMemberInfo> Members;
  uint64_t After = 0;  // the next position
  bool More = false;
};

// A new encrypted group: its id and the members the service's reply lists.
struct CreatedGroup {
  std::string RoomID;
  std::vector<std::string> Members;
};

struct GroupHistoryPage {
  std::optional<frame::GroupCursor> Before;  // the next older page, if any
  bool More = false;
  int64_t Stream = 0;  // the room's stream value (0 when missing)
};

}  // namespace kandro::client
