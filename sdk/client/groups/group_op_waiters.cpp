#include "sdk/client/groups/group_op_waiters.h"

namespace kandro::client {

GroupOpWaiters::Slot GroupOpWaiters::add(const std::string& reqID) {
  auto slot = std::make_shared<concurrency::BoundedQueue<frame::GroupOpPayload>>(1);
  std::lock_guard lk(mu_);
  waiting_[reqID] = slot;
  return slot;
}

void GroupOpWaiters::remove(const std::string& reqID) {
  std::lock_guard lk(mu_);
  waiting_.erase(reqID);
}

bool GroupOpWaiters::deliver(const frame::GroupOpPayload& reply) {
  Slot slot;
  {
    std::lock_guard lk(mu_);
    auto it = waiting_.find(reply.ReqID);
    if (it == waiting_.end()) return false;
    slot = it->second;
  }
  frame::GroupOpPayload copy = reply;
  (void)slot->tryPush(copy);
  return true;
}

}  // namespace kandro::client
