// A group this user just came into (added, or joined by link): its sends
// wait until the group is known as plain, or this device holds an epoch from
// the entry on, and are given up when that does not come in time. Before, a
// group that nothing had been heard of yet counted as plain, and what the
// new member wrote at once went out in the clear.
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

void DeviceKeyManager::cameIntoGroup(const std::string& id, const e2ee::LogPos& at) {
  std::lock_guard lk(mu_);
  auto [it, fresh] = entryWaits_.try_emplace(id);
  if (fresh) {
    const GroupKeys* keys = group(id);
    if (auto current = keys ? keys->current() : std::nullopt) it->second.before = current->KeyID;
  }
  if (at.Seq > it->second.at.Seq) it->second.at = at;
  KeysActions unused;
  (void)entrySettled(id, false, unused);
}

bool DeviceKeyManager::groupSendsMayGo(const std::string& id) {
  KeysActions a;
  bool may;
  {
    std::lock_guard lk(mu_);
    may = entrySettled(id, true, a);
  }
  run(std::move(a));
  return may;
}

bool DeviceKeyManager::entrySettled(const std::string& id, bool ask, KeysActions& a) {
  auto it = entryWaits_.find(id);
  if (it == entryWaits_.end()) return true;
  GroupEntryWait& w = it->second;
  const GroupKeys* keys = group(id);
  auto mark = e2eGroups_.find(id);
  const bool encrypted = keys != nullptr || (mark != e2eGroups_.end() && mark->second);
  if (!encrypted) {
    // Only the service's word makes it plain, never the lack of any.
    if (groupStateTold_.count(id) > 0) {
      entryWaits_.erase(it);
      return true;
    }
    if (ask && !w.asked && wiring_.askGroupState) {
      w.asked = true;
      a.calls.push_back([askState = wiring_.askGroupState, id] { askState(id); });
    }
    return false;
  }
  const auto current = keys ? keys->current() : std::nullopt;
  if (!current) return false;
  // An epoch made at or after the entry, or any that came since: the one
  // held before (a member added back) is not the group's current one.
  const bool fromEntry = w.at.Seq > 0 && notBefore(current->Pos, w.at);
  if (!fromEntry && w.before && current->KeyID == *w.before) return false;
  entryWaits_.erase(it);
  return true;
}

void DeviceKeyManager::giveUpGroupSends(KeysActions& a) {
  const auto now = clock_.now();
  std::vector<std::string> ids;
  bool settled = false;
  for (auto g = groupSends_.begin(); g != groupSends_.end();) {
    if (entryWaits_.count(g->first) == 0) {
      ++g;
      continue;
    }
    if (entrySettled(g->first, false, a)) {
      settled = true;
      ++g;
      continue;
    }
    std::vector<HeldSend> kept;
    for (auto& held : g->second) {
      auto since = groupHeldSince_.find(held.header.MessageID);
      if (since == groupHeldSince_.end() || now - since->second < kHeldSendLimit) {
        kept.push_back(std::move(held));
        continue;
      }
      debug("e2ee: group send given up",
            {log::str("group", g->first), log::str("message", held.header.MessageID),
             log::integer("held_ms",
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - since->second)
                              .count())});
      groupHeldSince_.erase(since);
      ids.push_back(held.header.MessageID);
    }
    if (kept.empty()) {
      g = groupSends_.erase(g);
    } else {
      g->second = std::move(kept);
      ++g;
    }
  }
  if (settled && wiring_.onGroupKeys) a.calls.push_back(wiring_.onGroupKeys);
  if (!ids.empty() && wiring_.onGroupSendsExpired) {
    a.calls.push_back([cb = wiring_.onGroupSendsExpired, ids] { cb(ids); });
  }
}

}  // namespace kandro::client
