// ModerationWaits: the moderation requests waiting for their replies, each
// with a one-slot reply queue under its request id.
//
// Thread safety: every operation may be called from any thread. The table's
// mutex is never held while a reply is put into a queue, and the put never
// waits, so the reading task that delivers replies never blocks.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/concurrency/bounded_queue.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_account.h"

namespace kandro::client {

class ModerationWaits {
 public:
  using ReplyQueue = concurrency::BoundedQueue<frame::ModerationOp>;

  // Registers a reply queue for `id` (replacing any earlier one).
  std::shared_ptr<ReplyQueue> add(const std::string& id) {
    auto q = std::make_shared<ReplyQueue>(1);
    std::lock_guard lk(mu_);
    m_[id] = q;
    return q;
  }

  void remove(const std::string& id) {
    std::lock_guard lk(mu_);
    m_.erase(id);
  }

  // Hands the reply to its waiter. A reply for an unknown id, or a second
  // one while the first is still queued, is dropped.
  void deliver(frame::ModerationOp reply) {
    std::shared_ptr<ReplyQueue> q;
    {
      std::lock_guard lk(mu_);
      auto it = m_.find(reply.ReqID);
      if (it == m_.end()) return;
      q = it->second;
    }
    (void)q->tryPush(reply);
  }

  // A moderation reply frame: an unreadable reply, or one without a request
  // id, is dropped.
  void handleFrame(const frame::Frame& f) {
    auto reply = frame::decodeJson<frame::ModerationOp>(f.Payload.text());
    if (!reply.ok() || reply->ReqID.empty()) return;
    deliver(std::move(*reply));
  }

  size_t waiting() const {
    std::lock_guard lk(mu_);
    return m_.size();
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<ReplyQueue>> m_;  // guarded by mu_
};

}  // namespace kandro::client
