// The key manager's core: creation, state, start and stop, asking for records,
// the retry timers and the watch pass.
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/async_calls.h"
#include "sdk/client/keys/byte_views.h"

#include <algorithm>

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::chrono::seconds retryDelay(int tries) { return kRetryTable[std::clamp(tries, 0, 2)]; }

}  // namespace

DeviceKeyManager::DeviceKeyManager(std::string user, E2EEIdentity id, e2ee::KEMKey kem,
                                   e2ee::SigningKey sig, std::optional<e2ee::SigningKey> account,
                                   std::shared_ptr<E2EEStore> store,
                                   std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                                   std::shared_ptr<logger::Logger> logger, KeysWiring wiring)
    : user_(std::move(user)),
      store_(std::move(store)),
      send_(std::move(sender)),
      clock_(clock),
      logger_(std::move(logger)),
      wiring_(std::move(wiring)),
      id_(std::move(id)),
      account_(std::move(account)),
      kem_(std::move(kem)),
      sig_(std::move(sig)),
      verification_(user_, id_.Device, *this, timers_, clock_, logger_,
                    PeerVerification::Wiring{wiring_.async, wiring_.sendPlain, wiring_.onVerify,
                                             wiring_.onPeer},
                    this),
      linking_(user_, id_.Device, *kem_, sig_->Public(), *this, send_, clock_),
      backup_(user_, *this, send_, timers_, logger_,
              KeyBackup::Wiring{wiring_.async, wiring_.onBackup}),
      directoryAsks_(clock_),
      answered_(clock_),
      membership_(user_, clock_,
                  [this](const std::string& group) { epochs_.packets().retakeEpochs(group); }),
      directSends_(clock_),
      sealing_(user_, DirectSealing::Device{id_.Device, id_.Bound, *kem_, *sig_}, store_, clock_,
               logger_, *this, held_, answered_),
      waits_(*this, clock_),
      sendHold_(*this, clock_, logger_,
                GroupSendHold::Wiring{wiring_.askGroupState, wiring_.onGroupKeys,
                                      wiring_.onGroupSendsExpired}),
      epochs_(user_, store_, clock_, logger_, membership_, *this, sealing_,
              GroupEpochs::Wiring{wiring_.askEpoch, wiring_.onGroupKeys, wiring_.onGroupKeysChanged,
                                  wiring_.fetchMembers, wiring_.renewIfOld}),
      timers_(clock) {}

DeviceKeyManager::~DeviceKeyManager() { timers_.stop(); }

Result<std::shared_ptr<DeviceKeyManager>> DeviceKeyManager::create(
    const std::string& user, const std::string& session, std::shared_ptr<E2EEStore> store,
    std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
    std::shared_ptr<logger::Logger> logger, KeysWiring wiring) {
  auto id = loadOrMakeIdentity(user, session, *store, clock);
  if (!id.ok()) return id.error();
  auto kem = e2ee::KEMKeyFromBytes(id->KEM);
  if (!kem.ok()) return kem.error();
  auto sig = e2ee::SigningKeyFromSeed(id->SigSeed);
  if (!sig.ok()) return sig.error();
  std::optional<e2ee::SigningKey> account;
  if (!id->AccountSeed.empty()) {
    auto a = e2ee::SigningKeyFromSeed(id->AccountSeed);
    if (!a.ok()) return a.error();
    account = std::move(*a);
  }
  std::shared_ptr<DeviceKeyManager> km(new DeviceKeyManager(
      user, std::move(*id), std::move(*kem), std::move(*sig), std::move(account), std::move(store),
      std::move(sender), clock, std::move(logger), std::move(wiring)));
  return km;
}

void DeviceKeyManager::run(KeysActions actions) {
  // Whoever waits for an answer about these users reads their state again.
  waits_.answered(actions.answered);
  if (!actions.reaskIfWaited.empty() && waits_.waitsForAny(actions.reaskIfWaited)) {
    std::lock_guard lk(mu_);
    reaskLater(kAnswerRetryDelay, actions.reaskIfWaited);
  }
  // The direct sealing's work before all else: the packets it takes again
  // may bring group keys and calls.
  sealing_.resume(actions);
  // The group keys first: they were stored under the lock before the group
  // epochs had a lock of their own.
  epochs_.packets().take(std::move(actions.groupKeys));
  runCalls(wiring_.async, actions.calls);
  for (auto& ask : actions.asks) {
    Status s = send_->sendKeysRequestAs(ask.request);
    if (s.ok()) continue;
    const std::string id = ask.request.ReqID;
    std::lock_guard lk(mu_);
    sendFailed(id, std::move(ask), s);
  }
  runMessages(actions);
  for (const auto& peer : actions.verifyPeers) verification_.retry(peer, false);
  if (actions.verifyAll) verification_.retryAll();
  if (actions.linkCodeDone) linking_.forgetCode();
  if (actions.backupDue) backup_.schedule();
}

void DeviceKeyManager::debug(std::string_view message, std::initializer_list<log::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void DeviceKeyManager::start() {
  KeysActions a;
  sealing_.decideAndResume(
      [&] {
        std::lock_guard lk(mu_);
        startLocked(a);
      },
      a);
  run(std::move(a));
}

void DeviceKeyManager::startLocked(KeysActions& a) {
  if (stopped_) return;
  puts_ = 0;
  // Held messages' peers already waiting for a re-ask are left to it.
  std::vector<std::string> peers;
  for (const auto& u : heldPeers()) {
    if (!directoryAsks_.reasking(u)) peers.push_back(u);
  }
  for (auto& u : directoryAsks_.takeWatchedPeers()) peers.push_back(std::move(u));
  askOwn(0, a);
  if (!peers.empty()) {
    std::sort(peers.begin(), peers.end());
    peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
    askPeersTry(peers, 0, a);
  }
  KeysActions::Resume step;
  step.forgetAsks = true;
  step.askHeld = state_ == kStateReady && !held_.empty();
  a.resumeHere(std::move(step));
}

void DeviceKeyManager::stop() {
  backup_.stop();
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
    if (watchTimer_ != 0) timers_.cancel(watchTimer_);
    watchTimer_ = 0;
  }
  // Joins the timer thread: a timer body running now finishes first, and
  // none runs afterwards.
  timers_.stop();
}

void DeviceKeyManager::refreshPeers(const std::vector<std::string>& users) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    if (stopped_) return;
    askPeersTry(users, 0, a);
  }
  run(std::move(a));
}

E2EEState DeviceKeyManager::state() const {
  std::lock_guard lk(mu_);
  return state_;
}

e2ee::Bytes DeviceKeyManager::deviceId() const {
  std::lock_guard lk(mu_);
  return id_.Device;
}

bool DeviceKeyManager::holdsAccountKey() const {
  std::lock_guard lk(mu_);
  return account_.has_value();
}

std::optional<e2ee::Record> DeviceKeyManager::ownRecord() const {
  std::lock_guard lk(mu_);
  return own_;
}

std::optional<E2EEPeer> DeviceKeyManager::peerState(const std::string& user) {
  std::lock_guard lk(mu_);
  auto p = peer(user);
  if (!p) return std::nullopt;
  return *p;
}

size_t DeviceKeyManager::outstanding(const std::string& kind) const {
  return directoryAsks_.outstanding(kind);
}

Status DeviceKeyManager::saveIdentity() {
  const std::string text = encodeIdentity(id_);
  return store_->Save(storeKey(id_.User, "identity"), bytesOf(text));
}

void DeviceKeyManager::setState(const E2EEState& s, KeysActions& a) {
  if (s == state_) return;
  state_ = s;
  if (wiring_.onState) a.calls.push_back([cb = wiring_.onState, s] { cb(s); });
  if (s == kStateReady) {
    KeysActions::Resume step;
    step.askHeld = true;
    a.resumeHere(std::move(step));
    a.verifyAll = true;
  }
  decidable(a);
}

e2ee::Device DeviceKeyManager::me() const {
  e2ee::Device d;
  d.ID = id_.Device;
  d.KEM = kem_->Public();
  d.Sig = sig_->Public();
  d.Created = id_.Created;
  return d;
}

void DeviceKeyManager::askOwn(int tries, KeysActions& a) {
  KeysActions::Ask ask{"own", {}, tries, getKeysRequest("")};
  ask.request.ReqID = send_->newKeysRequestId();
  expect(ask.request.ReqID, "own", nullptr, tries);
  a.asks.push_back(std::move(ask));
}

void DeviceKeyManager::askPeersTry(const std::vector<std::string>& users, int tries,
                                   KeysActions& a) {
  for (size_t from = 0; from < users.size(); from += kKeysBatchMax) {
    const size_t to = std::min(users.size(), from + kKeysBatchMax);
    std::map<std::string, frame::KeyVersion> have;
    std::vector<std::string> batch;
    for (size_t i = from; i < to; ++i) {
      const std::string& u = users[i];
      if (have.count(u) != 0) continue;
      frame::KeyVersion v;
      if (auto p = peer(u); p && p->record) {
        v.Epoch = p->Seen.Epoch;
        v.Version = p->Seen.Version;
      }
      have.emplace(u, v);
      batch.push_back(u);
    }
    auto req = getKeysBatchRequest(have);
    if (!req.ok()) continue;  // only an empty batch, which has nobody to ask
    KeysActions::Ask ask{"peers", batch, tries, std::move(*req)};
    ask.request.ReqID = send_->newKeysRequestId();
    expect(ask.request.ReqID, "peers", &ask.users, tries);
    a.asks.push_back(std::move(ask));
  }
}

void DeviceKeyManager::reaskLater(std::chrono::seconds delay,
                                  const std::vector<std::string>& users) {
  std::vector<std::string> fresh = directoryAsks_.markReasking(users);
  if (fresh.empty()) return;
  after(delay, [this, fresh](KeysActions& later) {
    directoryAsks_.unmarkReasking(fresh);
    askPeersTry(fresh, 0, later);
  });
}

void DeviceKeyManager::expect(const std::string& id, const std::string& kind,
                              const std::vector<std::string>* users, int tries) {
  directoryAsks_.expect(id, kind, users, tries);
  armWatch();
}

void DeviceKeyManager::sendFailed(const std::string& id, KeysActions::Ask ask, const Error& err) {
  // An entry that a start or a watch pass took away was asked again already.
  if (!directoryAsks_.expected(id)) return;
  directoryAsks_.forget(id);
  if (ask.kind == "put") {
    // A publication that cannot be sent is dropped; the next start or own
    // record publishes again.
    debug("e2ee key request not sent", {log::str("what", ask.kind), log::err(err)});
    return;
  }
  askLater(ask.tries, ask.kind, err, std::move(ask));
}

void DeviceKeyManager::askLater(int tries, const std::string& kind, const Error& err,
                                KeysActions::Ask retry) {
  debug("e2ee key request not sent",
        {log::str("what", kind), log::integer("tries", tries), log::err(err)});
  if (retry.kind == "peers") (void)directoryAsks_.markReasking(retry.users);
  after(retryDelay(tries), [this, retry = std::move(retry)](KeysActions& a) {
    if (retry.kind == "own") {
      askOwn(retry.tries + 1, a);
    } else if (retry.kind == "peers") {
      directoryAsks_.unmarkReasking(retry.users);
      askPeersTry(retry.users, retry.tries + 1, a);
    }
  });
}

void DeviceKeyManager::after(std::chrono::seconds delay, std::function<void(KeysActions&)> work) {
  if (stopped_) return;
  timers_.schedule(delay, [this, work = std::move(work)] {
    KeysActions a;
    bool stopped = false;
    sealing_.decideAndResume(
        [&] {
          std::lock_guard lk(mu_);
          stopped = stopped_;
          if (!stopped) work(a);
        },
        a);
    if (stopped) return;
    run(std::move(a));
  });
}

void DeviceKeyManager::armWatch(bool heldSends) {
  if (stopped_ || watchTimer_ != 0) return;
  if (!directoryAsks_.watching() && directSends_.empty() && !heldSends) return;
  watchTimer_ = timers_.schedule(kWatchPeriod, [this] { watch(); });
}

void DeviceKeyManager::watch() {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    watchTimer_ = 0;
    if (stopped_) return;
    // The next pass is armed before this one reads the time. When the clock
    // moves on while a pass runs, the pass then sees at least the time the
    // next one counts from, so a due ask never waits a whole period more.
    watchTimer_ = timers_.schedule(kWatchPeriod, [this] { watch(); });
    const auto now = clock_.now();
    for (const auto& due : directoryAsks_.takeDue(now, retryDelay)) {
      const std::string& kind = due.kind;
      const std::vector<std::string>& users = due.users;
      const int tries = due.tries + 1;
      debug("e2ee key request unanswered, asked again",
            {log::str("what", kind), log::integer("tries", tries)});
      if (kind == "own" || kind == "put") {
        askOwn(tries, a);
      } else if (kind == "peers") {
        askPeersTry(users, tries, a);
      }
    }
    giveUpHeldSends(a);
  }
  // After mu_: the held group sends are the part's; it ends the watch when
  // nothing waits any more (heldSendsLeft).
  sendHold_.giveUp(kHeldSendLimit, a);
  run(std::move(a));
}

}  // namespace kandro::client
