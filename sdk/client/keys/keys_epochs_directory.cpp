// What the group epochs ask of the key manager: the records and the identity
// that seal and open epoch packets, the held packets and the answer
// throttle. Each takes mu_.
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<EpochSeal> DeviceKeyManager::sealEpochsTo(const std::string& groupID,
                                                 const std::string& reason,
                                                 std::span<const uint8_t> card,
                                                 const std::vector<e2ee::EpochKey>& epochs,
                                                 const std::vector<std::string>& memberIDs,
                                                 KeysActions& a) {
  std::lock_guard lk(mu_);
  if (state_ != kStateReady || !sig_) return ErrNoAccountKey;
  EpochSeal out;
  for (const auto& member : memberIDs) {
    const e2ee::Record* rec = recordOf(member);
    if (!rec) {
      out.missing.push_back(member);
      continue;
    }
    std::vector<e2ee::Recipient> to;
    for (const auto& d : rec->Devices) {
      if (member == user_ && d.ID == id_.Device) continue;
      to.push_back(e2ee::Recipient{member, d.ID, d.KEM});
    }
    if (to.empty()) continue;
    auto packets = e2ee::SealEpoch(user_, id_.Device, *sig_, groupID, reason, card, epochs, to);
    if (!packets.ok()) return packets.error();
    auto& entry = out.packets[member];
    for (const auto& p : *packets) entry.push_back(e2ee::toJsonText(p));
  }
  if (!out.missing.empty()) askPeersTry(out.missing, 0, a);
  return out;
}

Result<std::vector<e2ee::EpochPacket>> DeviceKeyManager::sealEpochsFor(
    const std::string& group, const std::string& reason, std::span<const uint8_t> card,
    const std::vector<e2ee::EpochKey>& epochs, const e2ee::Recipient& to) {
  std::lock_guard lk(mu_);
  if (state_ != kStateReady || !sig_) return ErrNoAccountKey;
  return e2ee::SealEpoch(user_, id_.Device, *sig_, group, reason, card, epochs, std::span(&to, 1));
}

bool DeviceKeyManager::readyToSeal() {
  std::lock_guard lk(mu_);
  return state_ == kStateReady && sig_.has_value();
}

std::optional<e2ee::Device> DeviceKeyManager::recordDevice(const std::string& user,
                                                           std::span<const uint8_t> device,
                                                           KeysActions& a) {
  std::lock_guard lk(mu_);
  const e2ee::Record* rec = recordOf(user);
  const e2ee::Device* found = rec ? rec->Device(device) : nullptr;
  if (found) return *found;
  if (user != user_) askPeersTry({user}, 0, a);
  return std::nullopt;
}

std::optional<e2ee::Device> DeviceKeyManager::senderOrHold(
    const frame::MessageHeader& header, std::span<const uint8_t> body, const std::string& group,
    std::span<const uint8_t> device, concurrency::TimePoint at, KeysActions& a) {
  std::lock_guard lk(mu_);
  const e2ee::Record* rec = recordOf(header.SenderID);
  const e2ee::Device* found = rec ? rec->Device(device) : nullptr;
  if (found) return *found;
  waiting_.holdPacket(HeldRequest{header, {body.begin(), body.end()}, group, at});
  if (header.SenderID != user_) askPeersTry({header.SenderID}, 0, a);
  return std::nullopt;
}

void DeviceKeyManager::holdEpochPacket(const frame::MessageHeader& header,
                                       std::span<const uint8_t> body, const std::string& group,
                                       concurrency::TimePoint at) {
  std::lock_guard lk(mu_);
  waiting_.holdPacket(HeldRequest{header, {body.begin(), body.end()}, group, at});
}

std::vector<HeldRequest> DeviceKeyManager::takeHeldEpochs(const std::string& group) {
  std::lock_guard lk(mu_);
  return waiting_.takeEpochs(group);
}

Result<e2ee::EpochContents> DeviceKeyManager::openEpochPacket(const e2ee::EpochPacket& packet,
                                                              const std::string& sender,
                                                              std::span<const uint8_t> senderSig) {
  std::lock_guard lk(mu_);
  return packet.Open(sender, senderSig, user_, id_.Device, *kem_);
}

bool DeviceKeyManager::answerOnce(const std::string& name) {
  std::lock_guard lk(mu_);
  if (answered_.recent(name)) return false;
  answered_.note(name);
  return true;
}

bool DeviceKeyManager::later(std::chrono::seconds delay, std::function<void()> work) {
  std::lock_guard lk(mu_);
  if (stopped_) return false;
  timers_.schedule(delay, [this, work = std::move(work)] {
    {
      std::lock_guard lk(mu_);
      if (stopped_) return;
    }
    work();
  });
  return true;
}

}  // namespace kandro::client
