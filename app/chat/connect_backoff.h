// The waits between attempts to bring a session up while the server cannot
// be reached: the same bounds as the transports' own reconnect loops, 1 s
// doubling to 30 s, back to 1 s after a success.
//
// Thread safety: a plain value; the session connection uses it on the main
// thread only.
#pragma once

#include <algorithm>
#include <chrono>

namespace kandro::chat {

inline constexpr std::chrono::milliseconds kReconnectMinBackoff{1000};
inline constexpr std::chrono::milliseconds kReconnectMaxBackoff{30000};

class ConnectBackoff {
 public:
  // The wait before the next attempt; each call doubles the one after it, up
  // to the maximum.
  std::chrono::milliseconds next() {
    const std::chrono::milliseconds wait = next_;
    next_ = std::min(next_ * 2, kReconnectMaxBackoff);
    return wait;
  }
  void reset() { next_ = kReconnectMinBackoff; }

 private:
  std::chrono::milliseconds next_ = kReconnectMinBackoff;
};

}  // namespace kandro::chat
