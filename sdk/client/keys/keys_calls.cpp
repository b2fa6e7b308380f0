// The key directory's part in call encryption: the devices a call key is
// sealed to, sealing it with this device's keys, checking and opening an
// incoming call-key packet, the early questions about a caller, and the
// directory's side of the waits for a peer's record (peer_waits.h) before an
// invite is decided. The call state itself lives with the calls; nothing here
// holds a call lock.
#include <algorithm>

#include "pkg/e2ee/errors.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

namespace {

constexpr size_t kCallKeyDevicesPerPacket = 200;

}  // namespace

std::optional<std::vector<e2ee::Device>> ForCalls::callKeyDevices(const std::string& peer) {
  KeyDirectory& d = directory_;
  KeysActions a;
  std::optional<std::vector<e2ee::Device>> devices;
  {
    KeysQueue::Turn turn(d.queue_);
    if (const e2ee::Record* rec = d.recordOf(peer); rec != nullptr && peer != d.user_) {
      devices = rec->Devices;
    } else {
      d.asking_.peers({peer}, 0, a);
    }
  }
  d.runner_.carryOut(std::move(a));
  return devices;
}

Result<std::vector<e2ee::CallKeyPacket>> ForCalls::sealCallKey(
    const std::string& callID, const std::string& peer, const std::vector<e2ee::Device>& devices,
    uint32_t ownWire, std::span<const uint8_t> key) {
  KeyDirectory& d = directory_;
  std::vector<e2ee::Recipient> to;
  to.reserve(devices.size());
  for (const auto& dev : devices) to.push_back(e2ee::Recipient{peer, dev.ID, dev.KEM});
  KeysQueue::Turn turn(d.queue_);
  if (!d.sig_) return ErrNoAccountKey;
  std::vector<e2ee::CallKeyPacket> packets;
  for (size_t i = 0; i < to.size(); i += kCallKeyDevicesPerPacket) {
    const size_t n = std::min(kCallKeyDevicesPerPacket, to.size() - i);
    auto sealed = e2ee::SealCallKey(d.user_, d.id_.Device, *d.sig_, callID, ownWire, key,
                                    std::span<const e2ee::Recipient>(to).subspan(i, n));
    if (!sealed.ok()) return sealed.error();
    for (auto& p : *sealed) packets.push_back(std::move(p));
  }
  return packets;
}

ForCalls::CallKeyOpening ForCalls::openCallKey(const std::string& sender,
                                               const e2ee::CallKeyPacket& packet) {
  KeyDirectory& d = directory_;
  KeysActions a;
  CallKeyOpening out;
  {
    KeysQueue::Turn turn(d.queue_);
    const e2ee::Record* rec = sender == d.user_ ? nullptr : d.recordOf(sender);
    const e2ee::Device* device = rec ? rec->Device(packet.Device) : nullptr;
    if (device == nullptr || !d.kem_) {
      d.asking_.peers({sender}, 0, a);
      out.outcome = CallKeyOutcome::WaitsForRecord;
    } else {
      auto key = packet.Open(sender, device->Sig, d.user_, d.id_.Device, *d.kem_);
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
  d.runner_.carryOut(std::move(a));
  return out;
}

void ForCalls::askAboutCaller(const std::string& caller) {
  KeyDirectory& d = directory_;
  KeysActions a;
  {
    KeysQueue::Turn turn(d.queue_);
    const auto checked = d.records_.checkedAt(caller);
    const bool stale = !checked || d.clock_.now() - *checked >= std::chrono::seconds(5);
    if (stale || !d.records_.peer(caller)) d.asking_.once(caller, a);
  }
  d.runner_.carryOut(std::move(a));
}

bool ForWaits::mustWait(const std::string& peer, concurrency::Duration freshness, bool firstWaiter,
                        KeysActions& a) {
  KeyDirectory& d = directory_;
  const auto checked = d.records_.checkedAt(peer);
  const bool recent = checked && d.clock_.now() - *checked < freshness;
  if (d.recordOf(peer) != nullptr) {
    // Decided at once; the record is refreshed in the background.
    if (!recent) d.asking_.once(peer, a);
    return false;
  }
  if (recent) return false;
  if (firstWaiter) d.asking_.peers({peer}, 0, a);
  return true;
}

void ForWaits::serially(const std::function<void()>& step) {
  KeysQueue::Turn turn(directory_.queue_);
  step();
}

std::vector<std::string> ForWaits::withRecords(const std::vector<std::string>& users) {
  std::vector<std::string> known;
  for (const auto& u : users) {
    if (directory_.recordOf(u) != nullptr) known.push_back(u);
  }
  return known;
}

void ForWaits::carryOut(KeysActions a) { directory_.runner_.carryOut(std::move(a)); }

}  // namespace kandro::client
