// Directory answers: every keys answer reaches the key manager here, is
// matched to the request it answers and applied.
#include <set>

#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

void DeviceKeyManager::handle(const frame::KeysResponse& ans) {
  KeysActions a;
  // Backup answers are taken by the backup part outside the directory's
  // lock; held sends are then looked at again, as after every answer.
  if (backup_.take(ans)) {
    directory_.settled(a);
    run(std::move(a));
    return;
  }
  if (ans.Op == "link") {
    // Taken by the linking part outside the directory's steps; held sends are
    // then looked at again, as after every answer.
    directory_.forgetAsk(ans.ReqID);
    linking_.take(ans.Link.text);
    directory_.settled(a);
    run(std::move(a));
    return;
  }
  // A record and the held packets it lets the direct sealing take are one
  // step for the messages sealed and opened meanwhile.
  sealing_.decideAndResume([&] { directory_.take(ans, a); }, a);
  run(std::move(a));
}

void KeyDirectory::take(const frame::KeysResponse& ans, KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  auto taken = asking_.asks().take(ans.ReqID);
  const std::string kind = std::move(taken.kind);
  const std::vector<std::string> askedNames = std::move(taken.users);

  if (kind == "reset") {
    takeResetAnswer(ans, a);
  } else if (ans.ReqID.empty() && ans.Op == "result") {
    // The service pushes the own record after another device published it.
    for (const auto& r : ans.Records) takeOwnRecord(r.text, a);
  } else if (kind == "own" && ans.Op == "result") {
    if (ans.Records.size() == 1) {
      takeOwnRecord(ans.Records[0].text, a);
    } else if (ans.Gone.size() == 1) {
      noRecord(ans.MinEpoch, a);
    }
  } else if (kind == "put" && ans.Op == "result" && ans.Records.size() == 1) {
    const bool created = creating_;
    creating_ = false;
    takeOwnRecord(ans.Records[0].text, a);
    if (created && wiring_.onCreated && state_ == kStateReady) {
      a.calls.push_back(wiring_.onCreated);
    }
  } else if (kind == "put" && ans.Error == "conflict") {
    creating_ = false;
    if (ans.Records.size() == 1) {
      takeOwnRecord(ans.Records[0].text, a);
    } else {
      noRecord(ans.MinEpoch, a);
    }
  } else if ((kind == "own" || kind == "put") && ans.Op == "error") {
    if (state_ == kStateStarting) {
      asking_.after(kAnswerRetryDelay, [this](KeysActions& later) { startLocked(later); });
    }
  } else if (kind == "peers" && ans.Op == "error") {
    // The request is forgotten above, so nothing else would ask for these
    // users again: with messages held for keys, or a task (a call's set-up)
    // waiting for one of them, they are asked again after a pause.
    // Whether a task waits is the peer waits' to say, after unlock.
    if (!askedNames.empty()) {
      if (!holds_.sends().empty()) {
        asking_.again(kAnswerRetryDelay, askedNames);
      } else {
        a.reaskIfWaited = askedNames;
      }
    }
  } else if (kind == "peers" && ans.Op == "result") {
    const std::set<std::string> asked(askedNames.begin(), askedNames.end());
    const std::set<std::string> more(ans.More.begin(), ans.More.end());
    const auto now = clock_.now();
    std::vector<std::string> known;
    for (const auto& name : askedNames) {
      if (more.count(name) != 0) continue;
      if (!records_.checkedAt(name)) known.push_back(name);
      records_.checked(name, now);
    }
    for (const auto& r : ans.Records) peerRecord(r.text, asked, a);
    for (const auto& name : ans.Gone) {
      if (asked.count(name) == 0) continue;
      auto p = records_.peer(name);
      if (!p || !p->record) continue;
      auto gone = std::make_shared<E2EEPeer>();
      gone->Seen = p->Seen;  // the rollback guard stays
      noteSave(records_.save(name, gone), "peer");
      notifyPeer(name, "gone", a);
    }
    std::vector<std::string> again;
    for (const auto& name : askedNames) {
      if (more.count(name) != 0) again.push_back(name);
    }
    // A part left out is asked again now. When the service left out every
    // name, they are asked again after a pause: the request is forgotten
    // above, so nothing else would ever ask for them.
    if (!again.empty() && again.size() < askedNames.size()) {
      asking_.peers(again, 0, a);
    } else if (!again.empty()) {
      asking_.again(kAnswerRetryDelay, again);
    }
    for (auto it = known.rbegin(); it != known.rend(); ++it) notifyPeer(*it, "known", a);
    for (const auto& name : askedNames) {
      if (more.count(name) == 0) holds_.findLost(name, a);
    }
    // Whoever waits for an answer about these users reads their state again.
    for (const auto& name : askedNames) {
      if (more.count(name) == 0) a.answered.push_back(name);
    }
  }
  holds_.decidable(a);
}

}  // namespace kandro::client
