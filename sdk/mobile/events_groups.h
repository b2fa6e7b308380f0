// The group notice: the one JSON document in which every group event reaches
// the app through the group callback (a group message, the acknowledgement
// of a sent group message, a typing signal, a group-operation result), and
// the adapters that raise it.
//
// Thread safety: the encoder is a pure function; the adapters run on the SDK
// task that raised the event (the group callback queue, or a typing task of
// its own) and hold no lock while the app's function runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_events.h"
#include "pkg/frame/records_group.h"
#include "sdk/client/groups/group_records.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// One notice; every member but `type` is left out of the JSON when empty,
// zero or false. `body` is compact JSON embedded as it is.
struct GroupNotice {
  std::string type;  // "event", "sent", "typing" or "result"
  std::string room;
  std::string sender;
  std::string messageID;
  uint64_t seq = 0;
  int64_t ts = 0;
  std::string kind;
  bool replay = false;
  bool e2e = false;
  std::vector<frame::TextEntity> entities;
  std::string text;
  std::string body;
  std::string user;
  std::string state;
  std::optional<frame::GroupOpPayload> result;
};

// The "event" notice of a received group message: the body as JSON in
// `body` when the message has a kind and the body is one JSON value, else
// its bytes as `text`.
GroupNotice groupEventNotice(const client::GroupMessage& m);
// The notice as JSON, keys in the order of GroupNotice; fails when a record
// inside does not encode.
Result<std::string> groupNoticeJSON(const GroupNotice& n);
// Hands the notice to the entry's group callback: nothing is encoded when
// none is registered; a notice that does not encode is dropped with a debug
// line.
void deliverGroupNotice(const Entry& e, logger::Logger& log, const GroupNotice& n);

// Installs the group adapters on `c` (message, sent, typing, result, keys).
void wireGroupAdapters(const EntryPtr& e, client::Client& c);

}  // namespace kandro::mobile
