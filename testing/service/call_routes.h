// The loopback service's call media: a media-only session (opened by a HELLO
// and AUTH that say "media_only") ties a stream to a call's room with a
// join-media frame (68); audio and video frames (74, 75) of a joined stream
// go byte for byte to the room's other streams; a heartbeat on a media-only
// session is echoed. Each relayed unit is recorded so that tests can check
// what the service saw.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"

namespace kandro::testing {

class CallRoutes {
 public:
  static bool handles(uint16_t type) {
    return type == 10 || type == 68 || type == 74 || type == 75;
  }
  // False when the frame was not for this route (a heartbeat on a session
  // that is not media-only).
  bool onFrame(ConnectionRecord& from, std::span<const uint8_t> encoded, uint16_t type,
               uint8_t flags, uint32_t streamId, std::string_view payload,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions,
               std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
               std::vector<std::vector<uint8_t>>& replies);
  // The audio and video frames relayed, in order.
  std::vector<ReceivedFrame> relayed() const { return relayed_; }

 private:
  struct Joined {
    std::string room;
    uint64_t session = 0;
  };
  std::map<uint32_t, Joined> streams_;  // stream id -> its room and session
  std::vector<ReceivedFrame> relayed_;
};

}  // namespace kandro::testing
