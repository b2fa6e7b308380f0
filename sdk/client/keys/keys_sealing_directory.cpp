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
  HeldRequest held{header, {body.begin(), body.end()}};
  if (kind == HeldKind::Packet) {
    waiting_.holdPacket(std::move(held));
  } else {
    waiting_.holdRequest(std::move(held));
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
  if (rec) step.packets = waiting_.takePackets(user);
  // Without a record the sender's requests are dropped; with it, those from
  // a device the record does not list.
  step.requests = waiting_.takeRequests(user, [rec](const HeldRequest& r) {
    if (!rec) return false;
    auto req = decodeKeyRequest(textOf(r.body));
    return req.ok() && rec->Device(req->Device) != nullptr;
  });
  if (step.packets.empty() && step.requests.empty()) {
    if (thenLost) findLost(user, a);
    return;
  }
  // A held message a taken packet opens is not lost: the mark waits for them.
  if (thenLost) step.lostOf = user;
  a.resumeHere(std::move(step));
}

}  // namespace kandro::client
