// Held sends to encrypted groups: held while an epoch is due or the group's
// entry has not settled, taken in order once they may go, and given up when
// the entry does not settle in time. Before, a group that nothing had been
// heard of yet counted as plain, and what a new member wrote at once went
// out in the clear.
#include "sdk/client/keys/group_send_hold.h"

#include "sdk/client/keys/group_members_record.h"
#include "sdk/client/keys/key_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

GroupSendHold::GroupSendHold(SendHoldDirectory& directory, concurrency::Clock& clock,
                             const KeysQueue& queue, std::shared_ptr<logger::Logger> logger,
                             Wiring wiring)
    : directory_(directory),
      clock_(clock),
      logger_(std::move(logger)),
      wiring_(std::move(wiring)),
      queue_(queue) {}

void GroupSendHold::debug(std::string_view message, std::initializer_list<log::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

Result<bool> GroupSendHold::hold(const frame::MessageHeader& header,
                                 std::span<const uint8_t> body) {
  const std::string& id = header.TargetID;
  KeysActions a;
  bool full = false;
  {
    KeysQueue::Turn turn(queue_);
    auto it = sends_.find(id);
    // A message never overtakes held ones.
    if (it == sends_.end()) {
      const auto standing = directory_.sendStanding(id);
      if (!standing.epochDue && entrySettled(id, standing, true, a)) return false;
    }
    auto& held = sends_[id];
    full = held.size() >= kMaxHeldGroupSends;
    if (!full) {
      held.push_back(HeldSend{header, {body.begin(), body.end()}});
      heldSince_.try_emplace(header.MessageID, clock_.now());
      if (entryWaits_.count(id) > 0) directory_.watchHeldSends();
    }
  }
  directory_.carryOut(std::move(a));
  if (full) return ErrTooManyHeldForKeys;
  return true;
}

std::vector<HeldSend> GroupSendHold::takeGroupSends(const std::string& id) {
  KeysQueue::Turn turn(queue_);
  auto it = sends_.find(id);
  if (it == sends_.end()) return {};
  const auto standing = directory_.sendStanding(id);
  KeysActions unused;
  if (standing.epochDue || !entrySettled(id, standing, false, unused)) return {};
  std::vector<HeldSend> taken = std::move(it->second);
  sends_.erase(it);
  for (const auto& held : taken) heldSince_.erase(held.header.MessageID);
  return taken;
}

std::vector<std::string> GroupSendHold::groupsWithHeldSends() {
  KeysQueue::Turn turn(queue_);
  std::vector<std::string> out;
  for (const auto& [id, _] : sends_) out.push_back(id);
  return out;
}

void GroupSendHold::cameIntoGroup(const std::string& id, const e2ee::LogPos& at) {
  KeysQueue::Turn turn(queue_);
  const auto standing = directory_.sendStanding(id);
  auto [it, fresh] = entryWaits_.try_emplace(id);
  if (fresh && standing.current) it->second.before = *standing.current;
  if (at.Seq > it->second.at.Seq) it->second.at = at;
  KeysActions unused;
  (void)entrySettled(id, standing, false, unused);
}

bool GroupSendHold::groupSendsMayGo(const std::string& id) {
  KeysActions a;
  bool may;
  {
    KeysQueue::Turn turn(queue_);
    may = entrySettled(id, directory_.sendStanding(id), true, a);
  }
  directory_.carryOut(std::move(a));
  return may;
}

bool GroupSendHold::entrySettled(const std::string& id, const SendHoldDirectory::GroupStanding& s,
                                 bool ask, KeysActions& a) {
  auto it = entryWaits_.find(id);
  if (it == entryWaits_.end()) return true;
  EntryWait& w = it->second;
  if (!s.encrypted) {
    // Only the service's word makes it plain, never the lack of any.
    if (s.told) {
      entryWaits_.erase(it);
      return true;
    }
    if (ask && !w.asked && wiring_.askGroupState) {
      w.asked = true;
      a.calls.push_back([askState = wiring_.askGroupState, id] { askState(id); });
    }
    return false;
  }
  if (!s.current) return false;
  // An epoch made at or after the entry, or any that came since: the one
  // held before (a member added back) is not the group's current one.
  const bool fromEntry = w.at.Seq > 0 && notBefore(s.currentPos, w.at);
  if (!fromEntry && w.before && *s.current == *w.before) return false;
  entryWaits_.erase(it);
  return true;
}

void GroupSendHold::giveUp(std::chrono::seconds limit, KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  const auto now = clock_.now();
  std::vector<std::string> ids;
  bool settled = false;
  for (auto g = sends_.begin(); g != sends_.end();) {
    if (entryWaits_.count(g->first) == 0) {
      ++g;
      continue;
    }
    if (entrySettled(g->first, directory_.sendStanding(g->first), false, a)) {
      settled = true;
      ++g;
      continue;
    }
    std::vector<HeldSend> kept;
    for (auto& held : g->second) {
      auto since = heldSince_.find(held.header.MessageID);
      if (since == heldSince_.end() || now - since->second < limit) {
        kept.push_back(std::move(held));
        continue;
      }
      debug("e2ee: group send given up",
            {log::str("group", g->first), log::str("message", held.header.MessageID),
             log::integer("held_ms",
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - since->second)
                              .count())});
      heldSince_.erase(since);
      ids.push_back(held.header.MessageID);
    }
    if (kept.empty()) {
      g = sends_.erase(g);
    } else {
      g->second = std::move(kept);
      ++g;
    }
  }
  if (settled && wiring_.onGroupKeys) a.calls.push_back(wiring_.onGroupKeys);
  if (!ids.empty() && wiring_.onGroupSendsExpired) {
    a.calls.push_back([cb = wiring_.onGroupSendsExpired, ids] { cb(ids); });
  }
  directory_.heldSendsLeft(!heldSince_.empty());
}

}  // namespace kandro::client
