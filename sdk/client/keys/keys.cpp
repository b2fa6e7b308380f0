// The key part: its frame, the making and replacing of the key manager, the
// app's key callbacks and the keys frame requests.
#include "sdk/client/keys/keys.h"

#include "pkg/frame/frame_types.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// The key part as the key manager's sender. The manager never outlives the
// part's use of it: the client's close stops the manager before the part goes.
class PartKeysSender final : public KeysSender {
 public:
  explicit PartKeysSender(Keys& k) : k_(k) {}
  std::string newKeysRequestId() override { return k_.newKeysRequestId(); }
  Status sendKeysRequestAs(const frame::KeysRequest& req) override {
    return k_.sendKeysRequestAs(req);
  }

 private:
  Keys& k_;
};

}  // namespace

Keys::Keys(KeysEnv env) : env_(std::move(env)) {}

void Keys::ownFrames(FrameRoutes& routes) {
  routes.own("keys", {frame::FrameKeys}, [this](const frame::Frame& f) { handleFrame(f); });
}

void Keys::handleFrame(const frame::Frame& f) {
  auto decoded = frame::decodeJson<frame::KeysResponse>(f.Payload.text());
  if (!decoded.ok()) {
    if (env_.logger) env_.logger->warn("malformed keys frame", {log::err(decoded.error())});
    return;
  }
  auto keys = keyManager();
  auto listener = hooks_.onKeysResponse.get();
  if (!keys && !listener) return;
  env_.enqueueAnswer("onKeysResponse", [keys, listener, rec = std::move(*decoded)] {
    if (keys) keys->handle(rec);
    if (listener) listener(rec);
  });
}

std::shared_ptr<DeviceKeyManager> Keys::deviceKeys() const {
  return std::dynamic_pointer_cast<DeviceKeyManager>(keyManager());
}

void Keys::stop() {
  if (auto keys = keyManager()) keys->stop();
}

void Keys::wireHooks(KeysWiring& w) {
  w.async = [this](std::function<void()> fn) { env_.go("e2eeKeys", std::move(fn)); };
  w.onState = [this](const std::string& s) {
    if (auto h = hooks_.onE2EEState.get()) h(s);
  };
  w.onPeer = [this](const std::string& u, const std::string& e) {
    if (auto h = hooks_.onPeerKeys.get()) h(u, e);
  };
  w.onError = [this](const std::string& text, int64_t value) {
    if (auto h = hooks_.onE2EEError.get()) h(text, value);
  };
  w.onCreated = [this] {
    if (auto h = hooks_.onE2EEAccountKeyCreated.get()) h();
  };
  w.onBackup = [this](const std::string& event, int64_t value) {
    if (auto h = hooks_.onE2EEBackup.get()) h(event, value);
  };
  w.onVerify = [this](const std::string& peer, const std::string& id, const std::string& event,
                      const std::vector<e2ee::SASPiece>& pieces) {
    if (auto h = hooks_.onE2EEVerify.get()) h(peer, id, event, pieces);
  };
  w.onPending = [this](const frame::MessageHeader& h, const std::vector<uint8_t>& payload) {
    if (auto cb = hooks_.onE2EEPending.get()) cb(h, payload);
  };
  w.onLost = [this](const std::string& user, const std::string& id) {
    if (auto cb = hooks_.onE2EELost.get()) cb(user, id);
  };
}

Status Keys::EnableE2EESession(const std::string& user, const std::string& session,
                               std::shared_ptr<E2EEStore> store) {
  KeysWiring w;
  wireHooks(w);
  if (env_.wireParts) env_.wireParts(w);
  auto made = DeviceKeyManager::create(user, session, std::move(store),
                                       std::make_shared<PartKeysSender>(*this), env_.clock,
                                       env_.logger, std::move(w));
  if (!made.ok()) return made.error();
  // The replaced manager's timers would go on asking for answers that no
  // longer reach it.
  std::lock_guard lk(enableMu_);
  if (auto old = keyManager()) old->stop();
  setKeyManager(*made);
  return okStatus();
}

Status Keys::EnableE2EE(const std::string& user, std::shared_ptr<E2EEStore> store) {
  return EnableE2EESession(user, "", std::move(store));
}

std::string Keys::E2EEState() const {
  auto keys = deviceKeys();
  return keys ? keys->state() : std::string();
}

void Keys::OnE2EEState(std::function<void(const std::string&)> h) {
  hooks_.onE2EEState.set(std::move(h));
}
void Keys::OnPeerKeys(std::function<void(const std::string&, const std::string&)> h) {
  hooks_.onPeerKeys.set(std::move(h));
}
void Keys::OnE2EEAccountKeyCreated(std::function<void()> h) {
  hooks_.onE2EEAccountKeyCreated.set(std::move(h));
}
void Keys::OnE2EEError(std::function<void(const std::string&, int64_t)> h) {
  hooks_.onE2EEError.set(std::move(h));
}
void Keys::OnKeysResponse(std::function<void(const frame::KeysResponse&)> h) {
  hooks_.onKeysResponse.set(std::move(h));
}

void Keys::RefreshOwnKeys() {
  if (auto keys = keyManager()) keys->start();
}

void Keys::RefreshPeerKeys(const std::vector<std::string>& users) {
  if (users.empty()) return;
  if (auto keys = deviceKeys()) keys->refreshPeers(users);
}

std::string Keys::newKeysRequestId() { return env_.nextRequestId("k"); }

Status Keys::sendKeysRequestAs(const frame::KeysRequest& req) {
  auto json = encodeKeysRequest(req);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameKeys;
  f->Flags = 0;
  f->Ext = 0;
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(*json);
  return env_.send(std::move(f));
}

RequestOutcome Keys::sendKeysRequest(frame::KeysRequest req) {
  req.ReqID = newKeysRequestId();
  Status s = sendKeysRequestAs(req);
  // An encoding or size failure sends nothing and answers no id.
  if (!s.ok() &&
      (errors::is(s, ErrKeysRequestTooLarge) || errors::is(s, frame::ErrInvalidRawJson))) {
    return {"", s};
  }
  return {req.ReqID, s};
}

RequestOutcome Keys::GetKeys(const std::string& user) {
  return sendKeysRequest(getKeysRequest(user));
}

RequestOutcome Keys::GetKeysBatch(const std::map<std::string, frame::KeyVersion>& have) {
  auto req = getKeysBatchRequest(have);
  if (!req.ok()) return {"", req.error()};
  return sendKeysRequest(std::move(*req));
}

RequestOutcome Keys::PutKeys(const e2ee::Record& record, const std::string& password) {
  return sendKeysRequest(putKeysRequest(record, password));
}

RequestOutcome Keys::sendKeysLink(std::string linkJson) {
  frame::KeysRequest req;
  req.Op = "link";
  req.Link.text = std::move(linkJson);
  return sendKeysRequest(std::move(req));
}

}  // namespace kandro::client
