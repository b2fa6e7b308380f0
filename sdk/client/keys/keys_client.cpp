// The client's side of end-to-end keys: enabling the key manager, the keys
// frame requests and the hand-over of keys answers to the manager.
#include <fmt/format.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// The client as the key manager's sender. The manager never outlives the
// client's use of it: Close stops the manager before the client goes.
class ClientKeysSender final : public KeysSender {
 public:
  explicit ClientKeysSender(Client& c) : c_(c) {}
  std::string newKeysRequestId() override { return c_.newKeysRequestId(); }
  Status sendKeysRequestAs(const frame::KeysRequest& req) override {
    return c_.sendKeysRequestAs(req);
  }

 private:
  Client& c_;
};

}  // namespace

std::shared_ptr<DeviceKeyManager> Client::deviceKeys() const {
  return std::dynamic_pointer_cast<DeviceKeyManager>(keyManager());
}

Status Client::EnableE2EESession(const std::string& user, const std::string& session,
                                 std::shared_ptr<E2EEStore> store) {
  KeysWiring w;
  w.async = [this](std::function<void()> fn) { safeGo("e2eeKeys", std::move(fn)); };
  w.onState = [this](const std::string& s) {
    if (auto h = keysHooks_.onE2EEState.get()) h(s);
  };
  w.onPeer = [this](const std::string& u, const std::string& e) {
    if (auto h = keysHooks_.onPeerKeys.get()) h(u, e);
  };
  w.onError = [this](const std::string& text, int64_t value) {
    if (auto h = keysHooks_.onE2EEError.get()) h(text, value);
  };
  w.onCreated = [this] {
    if (auto h = keysHooks_.onE2EEAccountKeyCreated.get()) h();
  };
  w.onBackup = [this](const std::string& event, int64_t value) {
    if (auto h = keysHooks_.onE2EEBackup.get()) h(event, value);
  };
  w.onVerify = [this](const std::string& peer, const std::string& id, const std::string& event,
                      const std::vector<e2ee::SASPiece>& pieces) {
    if (auto h = keysHooks_.onE2EEVerify.get()) h(peer, id, event, pieces);
  };
  // Held incoming messages are opened first, held sends go out after.
  w.onGroupKeys = [this] {
    groups_.retryGroupHeld();
    groups_.flushAllGroupSends();
  };
  w.onGroupKeysChanged = [this](const std::string& group) { groups_.groupKeysCame(group); };
  w.fetchMembers = [this](const std::string& group) { groups_.fetchGroupMembers(group); };
  w.renewIfOld = [this](const std::string& group) { groups_.renewIfOld(group); };
  w.renewGroups = [this] { groups_.renewAllGroups(); };
  w.askEpoch = [this](const EpochWant& want) { groups_.sendEpochRequest(want); };
  w.onEpochRequest = [this](const frame::MessageHeader& header, std::vector<uint8_t> body) {
    groups_.takeEpochRequest(header, std::move(body));
  };
  wireE2EEMessages(w);
  wireE2EECalls(w);
  auto made = DeviceKeyManager::create(user, session, std::move(store),
                                       std::make_shared<ClientKeysSender>(*this), clock_, logger_,
                                       std::move(w));
  if (!made.ok()) return made.error();
  // The replaced manager's timers would go on asking for answers that no
  // longer reach it.
  std::lock_guard lk(keysEnableMu_);
  if (auto old = keyManager()) old->stop();
  setKeyManager(*made);
  return okStatus();
}

Status Client::EnableE2EE(const std::string& user, std::shared_ptr<E2EEStore> store) {
  return EnableE2EESession(user, "", std::move(store));
}

std::string Client::E2EEState() const {
  auto keys = deviceKeys();
  return keys ? keys->state() : std::string();
}

void Client::OnE2EEState(std::function<void(const std::string&)> h) {
  keysHooks_.onE2EEState.set(std::move(h));
}
void Client::OnPeerKeys(std::function<void(const std::string&, const std::string&)> h) {
  keysHooks_.onPeerKeys.set(std::move(h));
}
void Client::OnE2EEAccountKeyCreated(std::function<void()> h) {
  keysHooks_.onE2EEAccountKeyCreated.set(std::move(h));
}
void Client::OnE2EEError(std::function<void(const std::string&, int64_t)> h) {
  keysHooks_.onE2EEError.set(std::move(h));
}
void Client::OnKeysResponse(std::function<void(const frame::KeysResponse&)> h) {
  keysHooks_.onKeysResponse.set(std::move(h));
}

void Client::RefreshOwnKeys() {
  if (auto keys = keyManager()) keys->start();
}

void Client::RefreshPeerKeys(const std::vector<std::string>& users) {
  if (users.empty()) return;
  if (auto keys = deviceKeys()) keys->refreshPeers(users);
}

std::string Client::newKeysRequestId() { return requests_.nextRequestId("k"); }

Status Client::sendKeysRequestAs(const frame::KeysRequest& req) {
  auto json = encodeKeysRequest(req);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameKeys;
  f->Flags = 0;
  f->Ext = 0;
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(*json);
  return sendPrioritized(std::move(f));
}

Client::RequestOutcome Client::sendKeysRequest(frame::KeysRequest req) {
  req.ReqID = newKeysRequestId();
  Status s = sendKeysRequestAs(req);
  // An encoding or size failure sends nothing and answers no id.
  if (!s.ok() &&
      (errors::is(s, ErrKeysRequestTooLarge) || errors::is(s, frame::ErrInvalidRawJson))) {
    return {"", s};
  }
  return {req.ReqID, s};
}

Client::RequestOutcome Client::GetKeys(const std::string& user) {
  return sendKeysRequest(getKeysRequest(user));
}

Client::RequestOutcome Client::GetKeysBatch(const std::map<std::string, frame::KeyVersion>& have) {
  auto req = getKeysBatchRequest(have);
  if (!req.ok()) return {"", req.error()};
  return sendKeysRequest(std::move(*req));
}

Client::RequestOutcome Client::PutKeys(const e2ee::Record& record, const std::string& password) {
  return sendKeysRequest(putKeysRequest(record, password));
}

Client::RequestOutcome Client::sendKeysLink(std::string linkJson) {
  frame::KeysRequest req;
  req.Op = "link";
  req.Link.text = std::move(linkJson);
  return sendKeysRequest(std::move(req));
}

void Client::handleKeysFrame(const frame::Frame& f) {
  auto decoded = frame::decodeJson<frame::KeysResponse>(f.Payload.text());
  if (!decoded.ok()) {
    if (logger_) logger_->warn("malformed keys frame", {log::err(decoded.error())});
    return;
  }
  auto keys = keyManager();
  auto listener = keysHooks_.onKeysResponse.get();
  if (!keys && !listener) return;
  requests_.enqueueAnswer("onKeysResponse", [keys, listener, rec = std::move(*decoded)] {
    if (keys) keys->handle(rec);
    if (listener) listener(rec);
  });
}

}  // namespace kandro::client
