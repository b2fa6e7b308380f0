// GroupChannel: requests, their waiters and the results that answer them.
#include "app/groups/group_channel.h"

#include <utility>

#include <QPointer>

#include "app/client/kandro_client.h"

namespace kandro::groups {
namespace {

constexpr double kAnswerSeconds = 60.0;

}  // namespace

app::GroupOpPayload failedReply(app::GroupOpPayload reply, const char* reason) {
  reply.ok = false;
  reply.error = reason;
  return reply;
}

GroupChannel::GroupChannel(GroupContext& context) : context_(context) {}

GroupChannel::~GroupChannel() = default;

void GroupChannel::send(const app::GroupOpPayload& request, GroupReply done) {
  std::optional<std::string> reqId;
  if (sink_) {
    reqId = sink_(request);
  } else if (auto client = context_.client.lock(); client && client->groups().groupsSupported()) {
    reqId = client->groups().groupOp(request);
  }
  if (!reqId) {
    done(failedReply(request, kGroupsUnavailable));
    return;
  }
  answer(*reqId, request, std::move(done));
}

void GroupChannel::answer(const std::string& reqId, const app::GroupOpPayload& request,
                          GroupReply done) {
  QPointer<GroupChannel> self(this);
  Waiter waiter;
  waiter.done = std::move(done);
  waiter.timer = context_.clock.after(kAnswerSeconds, [self, reqId, request] {
    if (!self) return;
    auto it = self->waiting_.find(reqId);
    if (it == self->waiting_.end()) return;
    GroupReply done = std::move(it->second.done);
    self->waiting_.erase(it);  // ends this timer's own handle, which is allowed
    done(failedReply(request, kNoAnswer));
  });
  // A second request under a live id would leave the first one unanswered;
  // the SDK hands out fresh ids, so the older waiter is failed instead.
  if (auto it = waiting_.find(reqId); it != waiting_.end()) {
    GroupReply older = std::move(it->second.done);
    waiting_.erase(it);
    older(failedReply(request, kNoAnswer));
  }
  waiting_.emplace(reqId, std::move(waiter));
}

void GroupChannel::takeResult(const app::GroupOpPayload& result) {
  if (!result.reqId) return;
  auto it = waiting_.find(*result.reqId);
  if (it == waiting_.end()) return;
  GroupReply done = std::move(it->second.done);
  waiting_.erase(it);
  done(result);
}

void GroupChannel::failAll() {
  std::map<std::string, Waiter> waiting;
  waiting.swap(waiting_);
  for (auto& [id, waiter] : waiting) {
    waiter.timer.reset();
    waiter.done(failedReply(app::GroupOpPayload(), kDisconnected));
  }
}

}  // namespace kandro::groups
