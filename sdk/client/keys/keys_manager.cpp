// The key manager: the wiring of its parts, start and stop, and carrying out
// what the parts decided under their locks.
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/async_calls.h"

namespace kandro::client {

DeviceKeyManager::DeviceKeyManager(std::string user, E2EEIdentity id, e2ee::KEMKey kem,
                                   e2ee::SigningKey sig, std::optional<e2ee::SigningKey> account,
                                   std::shared_ptr<E2EEStore> store,
                                   std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                                   std::shared_ptr<logger::Logger> logger, KeysWiring wiring)
    : send_(std::move(sender)),
      logger_(std::move(logger)),
      wiring_(std::move(wiring)),
      directory_(std::move(user), std::move(id), std::move(kem), std::move(sig), std::move(account),
                 store, send_, clock, logger_, wiring_,
                 KeyDirectory::Parts{queue_, timers_, *this}),
      forSealing_(directory_),
      forWaits_(directory_),
      forVerification_(directory_),
      forLinking_(directory_, sealing_, epochs_),
      forBackup_(directory_, sealing_, epochs_),
      forGroups_(directory_, epochs_),
      calls_(directory_),
      account_(directory_),
      verification_(directory_.user(), directory_.thisDevice().id, forVerification_, queue_,
                    timers_, clock, logger_, verificationWiring(wiring_), this),
      linking_(directory_.user(), directory_.thisDevice().id, directory_.thisDevice().kem,
               directory_.thisDevice().sig.Public(), forLinking_, send_, clock, queue_),
      backup_(directory_.user(), forBackup_, send_, timers_, queue_, logger_,
              backupWiring(wiring_)),
      membership_(directory_.user(), clock, queue_,
                  [this](const std::string& group) { epochs_.packets().retakeEpochs(group); }),
      sealing_(directory_.user(), directory_.thisDevice(), store, clock, queue_, logger_,
               forSealing_),
      waits_(forWaits_, clock),
      sendHold_(forGroups_, clock, queue_, logger_, sendHoldWiring(wiring_)),
      epochs_(directory_.user(), store, clock, queue_, logger_, membership_, forGroups_, sealing_,
              epochsWiring(wiring_)),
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
    directory_.askAgainLater(actions.reaskIfWaited);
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
    directory_.notSent(id, std::move(ask), s);
  }
  runMessages(actions);
  for (const auto& peer : actions.verifyPeers) verification_.retry(peer, false);
  if (actions.verifyAll) verification_.retryAll();
  if (actions.linkCodeDone) linking_.forgetCode();
  if (actions.backupDue) backup_.schedule();
}

void DeviceKeyManager::start() {
  KeysActions a;
  sealing_.decideAndResume([&] { directory_.start(a); }, a);
  run(std::move(a));
}

void DeviceKeyManager::stop() {
  backup_.stop();
  directory_.stop();
  // Joins the timer thread: a timer body running now finishes first, and
  // none runs afterwards.
  timers_.stop();
}

void DeviceKeyManager::sealingStep(const std::function<void()>& decide, KeysActions& a) {
  sealing_.decideAndResume(decide, a);
}

void DeviceKeyManager::carryOut(KeysActions a) { run(std::move(a)); }

void DeviceKeyManager::inBackground(KeysActions work, KeysActions& a) {
  a.calls.push_back([weak = weak_from_this(), work = std::move(work)]() mutable {
    if (auto self = weak.lock()) self->runMessages(work);
  });
}

void DeviceKeyManager::watched(KeysActions a) {
  // After the directory's step: the held group sends are the part's; it ends
  // the watch when nothing waits any more (heldSendsLeft).
  sendHold_.giveUp(kHeldSendLimit, a);
  run(std::move(a));
}

}  // namespace kandro::client
