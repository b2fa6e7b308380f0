// HeldPackets: the key packets (with history parts and epoch packets) and the
// key requests held until their sender's record is known, each list in
// arrival order and at most kMaxHeldPackets long.
//
// Thread safety: none of its own; its owner (the key manager) keeps it on
// its serial queue.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sdk/client/keys/held_request.h"

namespace kandro::client {

inline constexpr size_t kMaxHeldPackets = 64;

class HeldPackets {
 public:
  HeldPackets() = default;
  HeldPackets(const HeldPackets&) = delete;
  HeldPackets& operator=(const HeldPackets&) = delete;

  // Holds a packet or a request unless its list is full.
  void holdPacket(HeldRequest packet);
  void holdRequest(HeldRequest request);
  // Takes out the held packets of `sender`, in arrival order.
  std::vector<HeldRequest> takePackets(const std::string& sender);
  // Takes out the held requests of `sender`: those `answerable` accepts are
  // returned in arrival order, the others dropped.
  std::vector<HeldRequest> takeRequests(const std::string& sender,
                                        const std::function<bool(const HeldRequest&)>& answerable);
  // Takes out the held epoch packets of `group`, in arrival order.
  std::vector<HeldRequest> takeEpochs(const std::string& group);

 private:
  std::vector<HeldRequest> packets_;
  std::vector<HeldRequest> requests_;
};

}  // namespace kandro::client
