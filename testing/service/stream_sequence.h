// Positions in the service's streams (messages, commands, file
// announcements). Clients read a sequence as a time in microseconds since
// 1970 and lower it by their resync overlap, so each position is the current
// time in microseconds, raised by one where two would otherwise be equal.
//
// Thread safety: next() may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "testing/service/wall_clock.h"

namespace kandro::testing {

class StreamSequence {
 public:
  uint64_t next() {
    const auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    uint64_t last = last_.load();
    uint64_t want = 0;
    do {
      want = now > last ? now : last + 1;
    } while (!last_.compare_exchange_weak(last, want));
    return want;
  }

  // Creation mark of the streams, echoed in every resync cursor; a service
  // that starts again starts new streams.
  static int64_t streamCreated() {
    static const int64_t created = nowMillis();
    return created;
  }

 private:
  std::atomic<uint64_t> last_{0};
};

}  // namespace kandro::testing
