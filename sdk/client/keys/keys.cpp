// The key part: its frame, the making and replacing of the key manager and
// the app's key callbacks.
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
  explicit PartKeysSender(KeysRequests& r) : r_(r) {}
  std::string newKeysRequestId() override { return r_.newKeysRequestId(); }
  Status sendKeysRequestAs(const frame::KeysRequest& req) override {
    return r_.sendKeysRequestAs(req);
  }

 private:
  KeysRequests& r_;
};

}  // namespace

Keys::Keys(KeysEnv env)
    : env_(std::move(env)),
      requests_(env_.nextRequestId, env_.send),
      backup_(slot_, hooks_.onE2EEBackup),
      verify_(slot_, hooks_.onE2EEVerify) {}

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

std::shared_ptr<DeviceKeyManager> Keys::deviceKeys() const { return slot_.deviceKeys(); }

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
                                       std::make_shared<PartKeysSender>(requests_), env_.clock,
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
  return keys ? keys->directory().state() : std::string();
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
  if (auto keys = deviceKeys()) keys->directory().refreshPeers(users);
}

}  // namespace kandro::client
