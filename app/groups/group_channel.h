// `GroupChannel`: the group service's operation channel. Operations go out as
// `GroupOpPayload` records through the attached client (or the sink a test
// puts in its place) and come back as "result" notices.
//
// Each request waits for the result with its request id, at most 60 seconds
// on the context's clock; every failure comes back as an ordinary reply
// whose `ok` is not true ("groups are not available on this connection",
// "no answer from the server", "disconnected"), and each caller's `done`
// runs exactly once. A reply after the time-out or after a disconnect finds
// no waiter and is dropped.
//
// Thread safety: main thread only. Its timers hold it through a QPointer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QObject>

#include "app/groups/group_context.h"

namespace kandro::groups {

inline constexpr const char* kGroupsUnavailable = "groups are not available on this connection";
inline constexpr const char* kNoAnswer = "no answer from the server";
inline constexpr const char* kDisconnected = "disconnected";

// `reply` failed with `reason`.
app::GroupOpPayload failedReply(app::GroupOpPayload reply, const char* reason);

class GroupChannel : public QObject {
 public:
  explicit GroupChannel(GroupContext& context);
  ~GroupChannel() override;

  void send(const app::GroupOpPayload& request, GroupReply done);
  // Waits for the result of a request the client already took under `reqId`.
  void answer(const std::string& reqId, const app::GroupOpPayload& request, GroupReply done);
  // Hands a "result" to its waiter; one nobody waits for is dropped.
  void takeResult(const app::GroupOpPayload& result);
  // Answers every waiter with "disconnected".
  void failAll();
  std::size_t waitingCount() const { return waiting_.size(); }

  // Replaces the client's operation call (tests control the answers with
  // it): takes each request and gives its request id, none to refuse it.
  using OperationSink = std::function<std::optional<std::string>(const app::GroupOpPayload&)>;
  void setOperationSink(OperationSink sink) { sink_ = std::move(sink); }
  bool hasSink() const { return static_cast<bool>(sink_); }

 private:
  struct Waiter {
    GroupReply done;
    state::TimerPtr timer;
  };

  GroupContext& context_;
  OperationSink sink_;
  std::map<std::string, Waiter> waiting_;
};

}  // namespace kandro::groups
