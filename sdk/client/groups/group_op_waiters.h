// GroupOpWaiters: the callers that wait for the answer to a group request,
// by request id. Each waiter has a queue of one slot; a reply put there
// never blocks (a second reply for the same id while the first still waits
// is dropped). An entry lives only while its caller waits.
//
// Thread safety: every member may be called from any thread; the lock
// guards only the map and is never held while a reply is put.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/concurrency/bounded_queue.h"
#include "pkg/frame/records_group.h"

namespace kandro::client {

class GroupOpWaiters {
 public:
  using Slot = std::shared_ptr<concurrency::BoundedQueue<frame::GroupOpPayload>>;

  // Registers a waiter for `reqID` and returns its slot.
  Slot add(const std::string& reqID);
  void remove(const std::string& reqID);
  // Puts the reply into its waiter's slot; false when nobody waits for its
  // request id.
  bool deliver(const frame::GroupOpPayload& reply);

 private:
  std::mutex mu_;
  std::map<std::string, Slot> waiting_;  // guarded by mu_
};

}  // namespace kandro::client
