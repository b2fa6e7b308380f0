// The key packets and requests held for their sender's record (see
// held_packets.h).
#include "sdk/client/keys/held_packets.h"

#include <utility>

namespace kandro::client {

void HeldPackets::holdPacket(HeldRequest packet) {
  if (packets_.size() < kMaxHeldPackets) packets_.push_back(std::move(packet));
}

void HeldPackets::holdRequest(HeldRequest request) {
  if (requests_.size() < kMaxHeldPackets) requests_.push_back(std::move(request));
}

std::vector<HeldRequest> HeldPackets::takePackets(const std::string& sender) {
  std::vector<HeldRequest> taken, kept;
  for (auto& p : packets_) (p.header.SenderID == sender ? taken : kept).push_back(std::move(p));
  packets_ = std::move(kept);
  return taken;
}

std::vector<HeldRequest> HeldPackets::takeRequests(
    const std::string& sender, const std::function<bool(const HeldRequest&)>& answerable) {
  std::vector<HeldRequest> taken, kept;
  for (auto& r : requests_) {
    if (r.header.SenderID != sender) {
      kept.push_back(std::move(r));
    } else if (answerable(r)) {
      taken.push_back(std::move(r));
    }
  }
  requests_ = std::move(kept);
  return taken;
}

std::vector<HeldRequest> HeldPackets::takeEpochs(const std::string& group) {
  std::vector<HeldRequest> taken, kept;
  for (auto& p : packets_) {
    const bool mine = p.header.Kind == "e2e_epoch" && p.group == group;
    (mine ? taken : kept).push_back(std::move(p));
  }
  packets_ = std::move(kept);
  return taken;
}

}  // namespace kandro::client
