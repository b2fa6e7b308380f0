// The loopback service's wall clock: what it stamps on messages, receipts,
// presence and file expiries.
#pragma once

#include <chrono>
#include <cstdint>

namespace kandro::testing {

// Milliseconds since the Unix epoch.
inline int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kandro::testing
