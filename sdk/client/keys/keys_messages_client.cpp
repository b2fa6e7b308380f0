// The client's side of encrypted direct messages: the key manager's message
// hooks, the flush of held sends, the pending and lost events, the hand-back
// of held payloads and the security queries.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

void Client::wireE2EEMessages(KeysWiring& w) {
  w.helloSeen = [this] { return session_.server().seen(); };
  w.serverE2EE = [this] { return session_.server().e2ee(); };
  w.sendPlain = [this](const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body) {
    return messages_.sendPlain(target, kind, body).status;
  };
  w.deliver = [this](std::vector<uint8_t> payload) { deliverOpened(std::move(payload)); };
  w.onPending = [this](const frame::MessageHeader& h, const std::vector<uint8_t>& payload) {
    if (auto cb = keysHooks_.onE2EEPending.get()) cb(h, payload);
  };
  w.onLost = [this](const std::string& user, const std::string& id) {
    if (auto cb = keysHooks_.onE2EELost.get()) cb(user, id);
  };
  w.onDecidable = [this] { e2eeFlush(); };
  w.onHeldExpired = [this](const std::vector<std::string>& ids) {
    auto cb = hooks_.onE2EESendFailed.get();
    if (!cb) return;
    for (const auto& id : ids) cb(id, ErrUndecided);
  };
}

void Client::e2eeFlush() { messages_.flushHeld(); }

void Client::deliverOpened(std::vector<uint8_t> payload) {
  dispatch_.deliverOpened(std::move(payload));
}

void Client::OnE2EEPending(
    std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>&)> h) {
  keysHooks_.onE2EEPending.set(std::move(h));
}

void Client::OnE2EELost(std::function<void(const std::string&, const std::string&)> h) {
  keysHooks_.onE2EELost.set(std::move(h));
}

Status Client::E2EESubmitHeld(std::span<const uint8_t> payload) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->submitHeld(payload);
}

std::string Client::MessageSecurity(const frame::MessageHeader& header) {
  if (!header.E2E.empty()) return "encrypted";
  auto keys = deviceKeys();
  if (!keys) return header.TargetID.rfind("g-", 0) == 0 ? "" : "clear";
  return keys->messageSecurity(header);
}

std::string Client::PeerEncryption(const std::string& peer) { return peerEncryption(peer, true); }

std::string Client::peerEncryption(const std::string& peer, bool ask) {
  auto keys = deviceKeys();
  if (!keys) return "clear";
  return keys->peerEncryption(peer, ask);
}

}  // namespace kandro::client
