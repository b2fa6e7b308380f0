// SendScope: the frames of one piece of work that can go stale while they
// wait in the send queues, such as one upload attempt or the cancel of one.
//
// A scope belongs to the connection under the client when it is opened (the
// transport's connection number, and the session epoch of that time). A frame
// queued under it is written only while the scope is live: not ended, the
// epoch not over, and the transport still on that connection when it counts
// its connections. Otherwise the send loop drops the frame unwritten, so that
// what a cancelled or cut attempt had queued never reaches a later
// connection, where the service would take it for part of what came after.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "internal/concurrency/signal.h"

namespace kandro::client {

class SendScope {
 public:
  // `connID` 0: the transport does not count its connections, and only the
  // epoch tells a new connection.
  SendScope(uint64_t connID, concurrency::Signal epoch) : connID_(connID), epoch_(epoch) {}

  // From now on the scope's frames that still wait are dropped.
  void end() { ended_.store(true, std::memory_order_release); }
  // Whether a frame of the scope may be written while the transport is on
  // connection `connID` (0 when it does not count).
  bool liveOn(uint64_t connID) const {
    if (ended_.load(std::memory_order_acquire) || epoch_.released()) return false;
    return connID_ == 0 || connID == connID_;
  }

 private:
  const uint64_t connID_;
  const concurrency::Signal epoch_;
  std::atomic<bool> ended_{false};
};

}  // namespace kandro::client
