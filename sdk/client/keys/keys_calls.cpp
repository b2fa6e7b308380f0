// The key manager's part in call encryption: the devices a call key is sealed
// to, sealing it with this device's keys, checking and opening an incoming
// call-key packet, the early questions about a caller, and the directory's
// side of the waits for a peer's record (peer_waits.h) before an invite is
// decided. The call state itself lives with the calls; nothing here holds a
// call lock.
#include <algorithm>

#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace {

constexpr size_t kCallKeyDevicesPerPacket = 200;

}  // namespace

std::optional<std::vector<e2ee::Device>> DeviceKeyManager::callKeyDevices(const std::string& peer) {
  KeysActions a;
  std::optional<std::vector<e2ee::Device>> devices;
  {
    std::lock_guard lk(mu_);
    if (const e2ee::Record* rec = recordOf(peer); rec != nullptr && peer != user_) {
      devices = rec->Devices;
    } else {
      askPeersTry({peer}, 0, a);
    }
  }
  run(std::move(a));
  return devices;
}

Result<std::vector<e2ee::CallKeyPacket>> DeviceKeyManager::sealCallKey(
    const std::string& callID, const std::string& peer, const std::vector<e2ee::Device>& devices,
    uint32_t ownWire, std::span<const uint8_t> key) {
  std::vector<e2ee::Recipient> to;
  to.reserve(devices.size());
  for (const auto& d : devices) to.push_back(e2ee::Recipient{peer, d.ID, d.KEM});
  std::lock_guard lk(mu_);
  if (!sig_) return ErrNoAccountKey;
  std::vector<e2ee::CallKeyPacket> packets;
  for (size_t i = 0; i < to.size(); i += kCallKeyDevicesPerPacket) {
    const size_t n = std::min(kCallKeyDevicesPerPacket, to.size() - i);
    auto sealed = e2ee::SealCallKey(user_, id_.Device, *sig_, callID, ownWire, key,
                                    std::span<const e2ee::Recipient>(to).subspan(i, n));
    if (!sealed.ok()) return sealed.error();
    for (auto& p : *sealed) packets.push_back(std::move(p));
  }
  return packets;
}

DeviceKeyManager::CallKeyOpening DeviceKeyManager::openCallKey(const std::string& sender,
                                                               const e2ee::CallKeyPacket& packet) {
  KeysActions a;
  CallKeyOpening out;
  {
    std::lock_guard lk(mu_);
    const e2ee::Record* rec = sender == user_ ? nullptr : recordOf(sender);
    const e2ee::Device* device = rec ? rec->Device(packet.Device) : nullptr;
    if (device == nullptr || !kem_) {
      askPeersTry({sender}, 0, a);
      out.outcome = CallKeyOutcome::WaitsForRecord;
    } else {
      auto key = packet.Open(sender, device->Sig, user_, id_.Device, *kem_);
      if (key.ok()) {
        out.outcome = CallKeyOutcome::Opened;
        out.key = std::move(*key);
      } else {
        out.err = key.error();
        out.outcome = errors::is(key.error(), e2ee::ErrNoEntry) ? CallKeyOutcome::NotForThisDevice
                                                                : CallKeyOutcome::Refused;
      }
    }
  }
  run(std::move(a));
  return out;
}

bool DeviceKeyManager::holdsRecordOf(const std::string& user) {
  std::lock_guard lk(mu_);
  return recordOf(user) != nullptr;
}

bool DeviceKeyManager::mustWait(const std::string& peer, concurrency::Duration freshness,
                                bool firstWaiter, KeysActions& a) {
  std::lock_guard lk(mu_);
  auto checked = checked_.find(peer);
  const bool recent = checked != checked_.end() && clock_.now() - checked->second < freshness;
  if (recordOf(peer) != nullptr) {
    // Decided at once; the record is refreshed in the background.
    if (!recent) askPeerOnce(peer, a);
    return false;
  }
  if (recent) return false;
  if (firstWaiter) askPeersTry({peer}, 0, a);
  return true;
}

std::vector<std::string> DeviceKeyManager::withRecords(const std::vector<std::string>& users) {
  std::lock_guard lk(mu_);
  std::vector<std::string> known;
  for (const auto& u : users) {
    if (recordOf(u) != nullptr) known.push_back(u);
  }
  return known;
}

void DeviceKeyManager::askAboutCaller(const std::string& caller) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    auto checked = checked_.find(caller);
    const bool stale =
        checked == checked_.end() || clock_.now() - checked->second >= std::chrono::seconds(5);
    if (stale || !peer(caller)) askPeerOnce(caller, a);
  }
  run(std::move(a));
}

void DeviceKeyManager::askPeerOnce(const std::string& peer, KeysActions& a) {
  if (directoryAsks_.peersAsked(peer)) return;
  askPeersTry({peer}, 0, a);
}

}  // namespace kandro::client
