// What the group epochs ask of the key directory: the records and the identity
// that seal and open epoch packets, the held packets and the answer
// throttle. Each takes a turn on the key manager's queue.
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

Result<EpochSeal> ForGroups::sealEpochsTo(const std::string& groupID, const std::string& reason,
                                          std::span<const uint8_t> card,
                                          const std::vector<e2ee::EpochKey>& epochs,
                                          const std::vector<std::string>& memberIDs,
                                          KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (d.state_ != kStateReady || !d.sig_) return ErrNoAccountKey;
  EpochSeal out;
  for (const auto& member : memberIDs) {
    const e2ee::Record* rec = d.recordOf(member);
    if (!rec) {
      out.missing.push_back(member);
      continue;
    }
    std::vector<e2ee::Recipient> to;
    for (const auto& dev : rec->Devices) {
      if (member == d.user_ && dev.ID == d.id_.Device) continue;
      to.push_back(e2ee::Recipient{member, dev.ID, dev.KEM});
    }
    if (to.empty()) continue;
    auto packets =
        e2ee::SealEpoch(d.user_, d.id_.Device, *d.sig_, groupID, reason, card, epochs, to);
    if (!packets.ok()) return packets.error();
    auto& entry = out.packets[member];
    for (const auto& p : *packets) entry.push_back(e2ee::toJsonText(p));
  }
  if (!out.missing.empty()) d.asking_.peers(out.missing, 0, a);
  return out;
}

Result<std::vector<e2ee::EpochPacket>> ForGroups::sealEpochsFor(
    const std::string& group, const std::string& reason, std::span<const uint8_t> card,
    const std::vector<e2ee::EpochKey>& epochs, const e2ee::Recipient& to) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (d.state_ != kStateReady || !d.sig_) return ErrNoAccountKey;
  return e2ee::SealEpoch(d.user_, d.id_.Device, *d.sig_, group, reason, card, epochs,
                         std::span(&to, 1));
}

bool ForGroups::readyToSeal() {
  const KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  return d.state_ == kStateReady && d.sig_.has_value();
}

std::optional<e2ee::Device> ForGroups::recordDevice(const std::string& user,
                                                    std::span<const uint8_t> device,
                                                    KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  const e2ee::Record* rec = d.recordOf(user);
  const e2ee::Device* found = rec ? rec->Device(device) : nullptr;
  if (found) return *found;
  if (user != d.user_) d.asking_.peers({user}, 0, a);
  return std::nullopt;
}

std::optional<e2ee::Device> ForGroups::senderOrHold(const frame::MessageHeader& header,
                                                    std::span<const uint8_t> body,
                                                    const std::string& group,
                                                    std::span<const uint8_t> device,
                                                    concurrency::TimePoint at, KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  const e2ee::Record* rec = d.recordOf(header.SenderID);
  const e2ee::Device* found = rec ? rec->Device(device) : nullptr;
  if (found) return *found;
  d.holds_.packets().holdPacket(HeldRequest{header, {body.begin(), body.end()}, group, at});
  if (header.SenderID != d.user_) d.asking_.peers({header.SenderID}, 0, a);
  return std::nullopt;
}

void ForGroups::holdEpochPacket(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                const std::string& group, concurrency::TimePoint at) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  d.holds_.packets().holdPacket(HeldRequest{header, {body.begin(), body.end()}, group, at});
}

std::vector<HeldRequest> ForGroups::takeHeldEpochs(const std::string& group) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  return d.holds_.packets().takeEpochs(group);
}

Result<e2ee::EpochContents> ForGroups::openEpochPacket(const e2ee::EpochPacket& packet,
                                                       const std::string& sender,
                                                       std::span<const uint8_t> senderSig) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  return packet.Open(sender, senderSig, d.user_, d.id_.Device, *d.kem_);
}

bool ForGroups::answerOnce(const std::string& name) {
  KeysQueue::Turn turn(directory_.queue_);
  if (directory_.answered_.recent(name)) return false;
  directory_.answered_.note(name);
  return true;
}

bool ForGroups::later(std::chrono::seconds delay, std::function<void()> work) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (d.stopped_) return false;
  d.timers_.schedule(delay, [&d, work = std::move(work)] {
    {
      KeysQueue::Turn turn(d.queue_);
      if (d.stopped_) return;
    }
    work();
  });
  return true;
}

}  // namespace kandro::client
