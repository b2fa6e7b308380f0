// The key directory's core: its state, start and stop, and the operations the
// manager and the client ask of it directly.
#include "sdk/client/keys/key_directory.h"

#include <algorithm>

#include "sdk/client/keys/byte_views.h"

namespace kandro::client {

namespace log = kandro::logger;

KeyDirectory::KeyDirectory(std::string user, E2EEIdentity id, e2ee::KEMKey kem,
                           e2ee::SigningKey sig, std::optional<e2ee::SigningKey> account,
                           std::shared_ptr<E2EEStore> store, std::shared_ptr<KeysSender> sender,
                           concurrency::Clock& clock, std::shared_ptr<logger::Logger> logger,
                           const KeysWiring& wiring, Parts parts)
    : user_(std::move(user)),
      store_(std::move(store)),
      send_(std::move(sender)),
      clock_(clock),
      logger_(std::move(logger)),
      wiring_(wiring),
      timers_(parts.timers),
      runner_(parts.runner),
      queue_(parts.queue),
      id_(std::move(id)),
      account_(std::move(account)),
      kem_(std::move(kem)),
      sig_(std::move(sig)),
      records_(user_, store_),
      sends_(clock),
      asking_(*this, clock),
      answered_(clock),
      holds_(*this, held_, sends_) {}

E2EEState KeyDirectory::state() const {
  KeysQueue::Turn turn(queue_);
  return state_;
}

e2ee::Bytes KeyDirectory::deviceId() const {
  KeysQueue::Turn turn(queue_);
  return id_.Device;
}

bool KeyDirectory::holdsAccountKey() const {
  KeysQueue::Turn turn(queue_);
  return account_.has_value();
}

std::optional<e2ee::Record> KeyDirectory::ownRecord() const {
  KeysQueue::Turn turn(queue_);
  return own_;
}

std::optional<E2EEPeer> KeyDirectory::peerState(const std::string& user) {
  KeysQueue::Turn turn(queue_);
  auto p = records_.peer(user);
  if (!p) return std::nullopt;
  return *p;
}

size_t KeyDirectory::outstanding(const std::string& kind) const {
  KeysQueue::Turn turn(queue_);
  return asking_.asks().outstanding(kind);
}

std::vector<std::string> KeyDirectory::heldMessageIds() const {
  KeysQueue::Turn turn(queue_);
  return held_.ids();
}

std::vector<std::string> KeyDirectory::heldSendIds() const {
  KeysQueue::Turn turn(queue_);
  return sends_.waitingIDs();
}

std::vector<HeldSend> KeyDirectory::takeHeldSends() {
  KeysQueue::Turn turn(queue_);
  return sends_.takeWaiting();
}

size_t KeyDirectory::settleFlushedSends(const std::vector<HeldSend>& taken) {
  KeysQueue::Turn turn(queue_);
  return sends_.settleFlushed(taken);
}

void KeyDirectory::endSendFlush() {
  KeysQueue::Turn turn(queue_);
  sends_.endFlush();
}

DirectSealing::Device KeyDirectory::thisDevice() const {
  KeysQueue::Turn turn(queue_);
  return DirectSealing::Device{id_.Device, id_.Bound, *kem_, *sig_};
}

void KeyDirectory::refreshPeers(const std::vector<std::string>& users) {
  KeysActions a;
  {
    KeysQueue::Turn turn(queue_);
    if (stopped_) return;
    asking_.peers(users, 0, a);
  }
  runner_.carryOut(std::move(a));
}

std::string KeyDirectory::peerEncryption(const std::string& peerId, bool ask) {
  KeysActions a;
  std::string verdict;
  {
    KeysQueue::Turn turn(queue_);
    if (auto state = records_.peer(peerId)) {
      verdict = state->record ? "encrypted" : "gone";
    } else if (records_.checkedAt(peerId)) {
      verdict = "clear";
    } else {
      if (ask) asking_.peers({peerId}, 0, a);
      verdict = "unknown";
    }
  }
  runner_.carryOut(std::move(a));
  return verdict;
}

bool KeyDirectory::holdsRecordOf(const std::string& user) {
  KeysQueue::Turn turn(queue_);
  return recordOf(user) != nullptr;
}

void KeyDirectory::start(KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  startLocked(a);
}

void KeyDirectory::startLocked(KeysActions& a) {
  if (stopped_) return;
  puts_ = 0;
  // Held messages' peers already waiting for a re-ask are left to it.
  std::vector<std::string> peers;
  for (const auto& u : holds_.heldPeers()) {
    if (!asking_.asks().reasking(u)) peers.push_back(u);
  }
  for (auto& u : asking_.asks().takeWatchedPeers()) peers.push_back(std::move(u));
  asking_.own(0, a);
  if (!peers.empty()) {
    std::sort(peers.begin(), peers.end());
    peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
    asking_.peers(peers, 0, a);
  }
  KeysActions::Resume step;
  step.forgetAsks = true;
  step.askHeld = state_ == kStateReady && !holds_.messages().empty();
  a.resumeHere(std::move(step));
}

void KeyDirectory::forgetAsk(const std::string& reqID) {
  KeysQueue::Turn turn(queue_);
  asking_.asks().forget(reqID);
}

void KeyDirectory::settled(KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  holds_.decidable(a);
}

void KeyDirectory::stop() {
  KeysQueue::Turn turn(queue_);
  stopped_ = true;
  asking_.stopWatch();
}

void KeyDirectory::notSent(const std::string& id, KeysActions::Ask ask, const Error& err) {
  KeysQueue::Turn turn(queue_);
  asking_.notSent(id, std::move(ask), err);
}

void KeyDirectory::askAgainLater(const std::vector<std::string>& users) {
  KeysQueue::Turn turn(queue_);
  asking_.again(kAnswerRetryDelay, users);
}

Status KeyDirectory::saveIdentity() {
  const std::string text = encodeIdentity(id_);
  return store_->Save(storeKey(id_.User, "identity"), bytesOf(text));
}

void KeyDirectory::setState(const E2EEState& s, KeysActions& a) {
  if (s == state_) return;
  state_ = s;
  if (wiring_.onState) a.calls.push_back([cb = wiring_.onState, s] { cb(s); });
  if (s == kStateReady) {
    KeysActions::Resume step;
    step.askHeld = true;
    a.resumeHere(std::move(step));
    a.verifyAll = true;
  }
  holds_.decidable(a);
}

e2ee::Device KeyDirectory::me() const {
  e2ee::Device d;
  d.ID = id_.Device;
  d.KEM = kem_->Public();
  d.Sig = sig_->Public();
  d.Created = id_.Created;
  return d;
}

void KeyDirectory::debug(std::string_view message, std::initializer_list<log::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void KeyDirectory::noteSave(const Status& s, std::string_view what) {
  if (!s.ok()) debug("e2ee: key store save failed", {log::str("what", what), log::err(s)});
}

}  // namespace kandro::client
