// The key directory's requests to the service: asking for records, the asks
// again after a failed send or an unanswered request, and the watch pass.
#include "sdk/client/keys/keys_asking.h"

#include <algorithm>
#include <map>

#include "sdk/client/keys/key_directory.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::chrono::seconds retryDelay(int tries) { return kRetryTable[std::clamp(tries, 0, 2)]; }

}  // namespace

void Asking::own(int tries, KeysActions& a) {
  KeysActions::Ask ask{"own", {}, tries, getKeysRequest("")};
  ask.request.ReqID = directory_.send_->newKeysRequestId();
  expect(ask.request.ReqID, "own", nullptr, tries);
  a.asks.push_back(std::move(ask));
}

void Asking::peers(const std::vector<std::string>& users, int tries, KeysActions& a) {
  for (size_t from = 0; from < users.size(); from += kKeysBatchMax) {
    const size_t to = std::min(users.size(), from + kKeysBatchMax);
    std::map<std::string, frame::KeyVersion> have;
    std::vector<std::string> batch;
    for (size_t i = from; i < to; ++i) {
      const std::string& u = users[i];
      if (have.count(u) != 0) continue;
      frame::KeyVersion v;
      if (auto p = directory_.records_.peer(u); p && p->record) {
        v.Epoch = p->Seen.Epoch;
        v.Version = p->Seen.Version;
      }
      have.emplace(u, v);
      batch.push_back(u);
    }
    auto req = getKeysBatchRequest(have);
    if (!req.ok()) continue;  // only an empty batch, which has nobody to ask
    KeysActions::Ask ask{"peers", batch, tries, std::move(*req)};
    ask.request.ReqID = directory_.send_->newKeysRequestId();
    expect(ask.request.ReqID, "peers", &ask.users, tries);
    a.asks.push_back(std::move(ask));
  }
}

void Asking::once(const std::string& peer, KeysActions& a) {
  if (asks_.peersAsked(peer)) return;
  peers({peer}, 0, a);
}

void Asking::again(std::chrono::seconds delay, const std::vector<std::string>& users) {
  std::vector<std::string> fresh = asks_.markReasking(users);
  if (fresh.empty()) return;
  after(delay, [this, fresh](KeysActions& later) {
    asks_.unmarkReasking(fresh);
    peers(fresh, 0, later);
  });
}

void Asking::expect(const std::string& id, const std::string& kind,
                    const std::vector<std::string>* users, int tries) {
  asks_.expect(id, kind, users, tries);
  armWatch();
}

void Asking::notSent(const std::string& id, KeysActions::Ask ask, const Error& err) {
  // An entry that a start or a watch pass took away was asked again already.
  if (!asks_.expected(id)) return;
  asks_.forget(id);
  if (ask.kind == "put") {
    // A publication that cannot be sent is dropped; the next start or own
    // record publishes again.
    directory_.debug("e2ee key request not sent", {log::str("what", ask.kind), log::err(err)});
    return;
  }
  later(ask.tries, ask.kind, err, std::move(ask));
}

void Asking::later(int tries, const std::string& kind, const Error& err, KeysActions::Ask retry) {
  directory_.debug("e2ee key request not sent",
                   {log::str("what", kind), log::integer("tries", tries), log::err(err)});
  if (retry.kind == "peers") (void)asks_.markReasking(retry.users);
  after(retryDelay(tries), [this, retry = std::move(retry)](KeysActions& a) {
    if (retry.kind == "own") {
      own(retry.tries + 1, a);
    } else if (retry.kind == "peers") {
      asks_.unmarkReasking(retry.users);
      peers(retry.users, retry.tries + 1, a);
    }
  });
}

void Asking::after(std::chrono::seconds delay, std::function<void(KeysActions&)> work) {
  if (directory_.stopped_) return;
  directory_.timers_.schedule(delay, [this, work = std::move(work)] {
    KeysActions a;
    bool stopped = false;
    directory_.runner_.sealingStep(
        [&] {
          KeysQueue::Turn turn(directory_.queue_);
          stopped = directory_.stopped_;
          if (!stopped) work(a);
        },
        a);
    if (stopped) return;
    directory_.runner_.carryOut(std::move(a));
  });
}

void Asking::armWatch(bool heldSends) {
  if (directory_.stopped_ || watchTimer_ != 0) return;
  if (!asks_.watching() && directory_.holds_.sends().empty() && !heldSends) return;
  watchTimer_ = directory_.timers_.schedule(kWatchPeriod, [this] { watch(); });
}

void Asking::heldSendsLeft(bool held) {
  if (held || watchTimer_ == 0 || asks_.watching() || !directory_.holds_.sends().empty()) return;
  directory_.timers_.cancel(watchTimer_);
  watchTimer_ = 0;
}

void Asking::stopWatch() {
  if (watchTimer_ != 0) directory_.timers_.cancel(watchTimer_);
  watchTimer_ = 0;
}

void Asking::watch() {
  KeysActions a;
  {
    KeysQueue::Turn turn(directory_.queue_);
    watchTimer_ = 0;
    if (directory_.stopped_) return;
    // The next pass is armed before this one reads the time. When the clock
    // moves on while a pass runs, the pass then sees at least the time the
    // next one counts from, so a due ask never waits a whole period more.
    watchTimer_ = directory_.timers_.schedule(kWatchPeriod, [this] { watch(); });
    const auto now = directory_.clock_.now();
    for (const auto& due : asks_.takeDue(now, retryDelay)) {
      const std::string& kind = due.kind;
      const std::vector<std::string>& users = due.users;
      const int tries = due.tries + 1;
      directory_.debug("e2ee key request unanswered, asked again",
                       {log::str("what", kind), log::integer("tries", tries)});
      if (kind == "own" || kind == "put") {
        own(tries, a);
      } else if (kind == "peers") {
        peers(users, tries, a);
      }
    }
    directory_.holds_.giveUpHeldSends(a);
  }
  directory_.runner_.watched(std::move(a));
}

}  // namespace kandro::client
