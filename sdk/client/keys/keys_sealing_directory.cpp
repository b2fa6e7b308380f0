// What the direct sealing asks of the key manager: how a direct message
// leaves is decided in keys_outgoing.cpp; here the devices of the records,
// the held key packets and requests waiting for a sender's record, the asks
// for records and the message work run on a task of its own. Each takes mu_
// (but inBackground, which only queues work).
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

std::optional<e2ee::Device> DeviceKeyManager::deviceOrWait(const frame::MessageHeader& header,
                                                           std::span<const uint8_t> body,
                                                           std::span<const uint8_t> device,
                                                           HeldKind kind, std::string_view why,
                                                           KeysActions& a) {
  std::lock_guard lk(mu_);
  const std::string& sender = header.SenderID;
  const e2ee::Record* rec = recordOf(sender);
  if (const e2ee::Device* d = rec ? rec->Device(device) : nullptr) return *d;
  // Kept (up to the bound) until a verified record of the sender arrives.
  debug(why, {log::str("from", sender)});
  std::vector<HeldRequest>& waiting = kind == HeldKind::Packet ? packets_ : requests_;
  if (waiting.size() < kMaxHeldPackets) {
    waiting.push_back(HeldRequest{header, {body.begin(), body.end()}});
  }
  if (sender != user_) a.askPeers.push_back(sender);
  return std::nullopt;
}

std::optional<e2ee::Device> DeviceKeyManager::knownDevice(const std::string& user,
                                                          std::span<const uint8_t> device) {
  std::lock_guard lk(mu_);
  const e2ee::Record* rec = recordOf(user);
  const e2ee::Device* d = rec ? rec->Device(device) : nullptr;
  if (!d) return std::nullopt;
  return *d;
}

std::optional<e2ee::Device> DeviceKeyManager::groupSender(const std::string& sender,
                                                          std::span<const uint8_t> device,
                                                          KeysActions& a) {
  std::lock_guard lk(mu_);
  const e2ee::Record* rec = recordOf(sender);
  if (const e2ee::Device* d = rec ? rec->Device(device) : nullptr) return *d;
  groupWaiting_ = true;
  askPeersTry({sender}, 0, a);
  return std::nullopt;
}

void DeviceKeyManager::markLost(const std::string& user, KeysActions& a) {
  std::lock_guard lk(mu_);
  findLost(user, a);
}

void DeviceKeyManager::askRecords(const std::vector<std::string>& users, KeysActions& a) {
  std::lock_guard lk(mu_);
  askPeersTry(users, 0, a);
}

void DeviceKeyManager::inBackground(KeysActions work, KeysActions& a) {
  a.calls.push_back([weak = weak_from_this(), work = std::move(work)]() mutable {
    if (auto self = weak.lock()) self->runMessages(work);
  });
}

void DeviceKeyManager::retryRequests(const std::string& user, KeysActions& a, bool thenLost) {
  const e2ee::Record* rec = recordOf(user);
  KeysActions::Resume step;
  if (rec) {
    std::vector<HeldRequest> kept;
    for (auto& p : packets_) {
      (p.header.SenderID == user ? step.packets : kept).push_back(std::move(p));
    }
    packets_ = std::move(kept);
  }
  std::vector<HeldRequest> kept;
  for (auto& r : requests_) {
    if (r.header.SenderID != user) {
      kept.push_back(std::move(r));
      continue;
    }
    if (!rec) continue;
    auto req = decodeKeyRequest(textOf(r.body));
    if (!req.ok() || rec->Device(req->Device) == nullptr) continue;
    step.requests.push_back(std::move(r));
  }
  requests_ = std::move(kept);
  if (step.packets.empty() && step.requests.empty()) {
    if (thenLost) findLost(user, a);
    return;
  }
  // A held message a taken packet opens is not lost: the mark waits for them.
  if (thenLost) step.lostOf = user;
  a.resumeHere(std::move(step));
}

}  // namespace kandro::client
