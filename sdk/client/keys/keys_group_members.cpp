// Membership tracking for encrypted groups' keys: the service's membership
// events and log streams, the full list read from the service (one read per
// group at a time), this client's own adds and removals, whether the sender
// of an epoch packet was a member, and the epoch packets held until that is
// known.
#include <algorithm>

#include "pkg/frame/json_record.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace {

// Notes where the event's users came in or went out. Every event counts,
// fresh, replayed or read back from the log: the positions are the log's.
void noteEntries(GroupMembers& m, const frame::MessageHeader& h, const frame::GroupEvent& event) {
  const e2ee::LogPos at{m.pos.SC, h.Sequence};
  auto cameIn = [&m](const std::string& user, const e2ee::LogPos& p, const std::string& by) {
    GroupEntry& e = m.entries[user];
    if (e.entered && notBefore(e.in, p)) return;
    e = GroupEntry{true, p, by, e.out};
  };
  if (h.Kind == "group_created") {
    m.createdSeq = h.Sequence;
    m.creator = h.SenderID;
    cameIn(h.SenderID, {}, h.SenderID);
    for (const auto& u : event.Members) cameIn(u, {}, h.SenderID);
    // The creator's add of the members it made the group with, seen first.
    for (auto& [_, e] : m.entries) {
      if (e.entered && e.in.Seq == h.Sequence + 1 && e.by == h.SenderID) e.in = {};
    }
  } else if (h.Kind == "member_added") {
    const bool founding =
        m.createdSeq != 0 && h.Sequence == m.createdSeq + 1 && h.SenderID == m.creator;
    for (const auto& u : event.Members) cameIn(u, founding ? e2ee::LogPos{} : at, h.SenderID);
  } else if (h.Kind == "member_removed") {
    for (const auto& u : event.Members) {
      GroupEntry& e = m.entries[u];
      if (!notBefore(e.out, at)) e.out = at;
    }
  }
}

}  // namespace

GroupMembers& DeviceKeyManager::members(const std::string& group) { return gmembers_[group]; }

const GroupEntry* DeviceKeyManager::groupEntryOf(const std::string& group, const std::string& user,
                                                 uint64_t oldestRead) {
  const GroupMembers& m = members(group);
  auto it = m.entries.find(user);
  if (it == m.entries.end()) return nullptr;
  const GroupEntry& e = it->second;
  // Out again after the entry seen: the later entry was missed.
  if (!e.entered || (e.out.Seq > 0 && !notBefore(e.in, e.out))) return nullptr;
  // An add from the oldest message read may be the creator's first add,
  // with the creation itself on the page before.
  const bool zero = e.in.SC == 0 && e.in.Seq == 0;
  if (!zero && m.createdSeq == 0 && e.in.Seq <= oldestRead) return nullptr;
  return &e;
}

bool DeviceKeyManager::entryKnown(const std::string& group, const std::string& user,
                                  uint64_t oldestRead) {
  std::lock_guard lk(mu_);
  return groupEntryOf(group, user, oldestRead) != nullptr;
}

void DeviceKeyManager::setGroupMembers(const std::string& group,
                                       const std::vector<frame::GroupMemberInfo>& list,
                                       concurrency::TimePoint at) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    GroupMembers& m = members(group);
    if (m.fetching) {
      m.fetched.release();
      m.fetching = false;
    }
    m.list.clear();
    for (const auto& info : list) m.list[info.UserID] = GroupMember{info.Role, info.JoinedAt};
    m.known = true;
    m.fetchedAt = at;
    retryEpochs(group, a);
  }
  run(std::move(a));
}

std::pair<bool, concurrency::Signal> DeviceKeyManager::startFetch(const std::string& group) {
  std::lock_guard lk(mu_);
  GroupMembers& m = members(group);
  if (m.fetching) return {false, m.fetched};
  m.fetched = concurrency::Signal();
  m.fetching = true;
  return {true, m.fetched};
}

void DeviceKeyManager::fetchFailed(const std::string& group) {
  std::lock_guard lk(mu_);
  GroupMembers& m = members(group);
  if (!m.fetching) return;
  m.fetched.release();
  m.fetching = false;
}

std::pair<std::vector<std::string>, bool> DeviceKeyManager::memberList(const std::string& group) {
  std::lock_guard lk(mu_);
  const GroupMembers& m = members(group);
  std::vector<std::string> ids;
  ids.reserve(m.list.size());
  for (const auto& [user, _] : m.list) ids.push_back(user);
  return {std::move(ids), m.known};
}

std::optional<GroupMember> DeviceKeyManager::groupMember(const std::string& group,
                                                         const std::string& user) {
  std::lock_guard lk(mu_);
  const GroupMembers& m = members(group);
  if (auto it = m.list.find(user); it != m.list.end()) return it->second;
  return std::nullopt;
}

std::pair<bool, bool> DeviceKeyManager::memberAt(const std::string& group, const std::string& user,
                                                 const e2ee::LogPos& pos, concurrency::TimePoint at,
                                                 KeysActions& a) {
  GroupMembers& m = members(group);
  const bool stale = m.pos.Before(pos) && at > m.fetchedAt;
  if (m.known && !stale) return {m.list.count(user) > 0, false};
  if (!m.fetching && wiring_.fetchMembers) {
    a.calls.push_back([fetch = wiring_.fetchMembers, group] { fetch(group); });
  }
  return {false, true};
}

void DeviceKeyManager::retryEpochs(const std::string& group, KeysActions& a) {
  std::vector<HeldRequest> taken;
  std::vector<HeldRequest> kept;
  for (auto& p : packets_) {
    const bool mine = p.header.Kind == "e2e_epoch" && p.group == group;
    (mine ? taken : kept).push_back(std::move(p));
  }
  packets_ = std::move(kept);
  for (const auto& p : taken) takeEpochAt(p.header, p.body, p.at, a);
}

bool DeviceKeyManager::tracksMembers(const std::string& id) {
  std::lock_guard lk(mu_);
  auto mark = e2eGroups_.find(id);
  if (mark != e2eGroups_.end() && mark->second) return true;
  if (gmembers_.count(id) > 0) return true;
  if (mark != e2eGroups_.end()) return false;
  // A plain group is noted, so later events skip the store.
  const bool keys = group(id) != nullptr;
  if (!keys) e2eGroups_[id] = false;
  return keys;
}

void DeviceKeyManager::noteGroupStream(const std::string& group, int64_t created) {
  std::lock_guard lk(mu_);
  GroupMembers& m = members(group);
  if (m.pos.SC == 0) {
    m.pos.SC = created;
    if (m.leftAt.Seq > 0 && m.leftAt.SC == 0) m.leftAt.SC = created;
  } else if (created > m.pos.SC) {
    m.pos = e2ee::LogPos{created, 0};
    m.known = false;
  }
}

bool DeviceKeyManager::applyGroupEvent(const frame::MessageHeader& header,
                                       std::span<const uint8_t> body) {
  const std::string& kind = header.Kind;
  if (kind != "member_added" && kind != "role_changed" && kind != "group_created" &&
      kind != "owner_changed" && kind != "member_removed") {
    return false;
  }
  auto event = frame::decodeJson<frame::GroupEvent>(textOf(body));
  if (!event.ok()) return false;
  KeysActions a;
  bool removed = false;
  {
    std::lock_guard lk(mu_);
    GroupMembers& m = members(header.TargetID);
    noteEntries(m, header, *event);
    if (header.Retransmit) {
      // A replayed event never touches the list: it may be older than it.
      const e2ee::LogPos at{m.pos.SC, header.Sequence};
      if (kind == "member_removed" && m.leftAt.Before(at)) {
        m.leftAt = at;
        removed = true;
      }
      if (m.pos.Seq < header.Sequence) {
        m.pos.Seq = header.Sequence;
        m.known = false;
      }
      return removed;
    }
    if (m.pos.Seq >= header.Sequence) return false;
    m.pos.Seq = header.Sequence;
    const int64_t ts = header.Timestamp;
    if (kind == "member_added") {
      for (const auto& u : event->Members) m.list.try_emplace(u, GroupMember{"member", ts});
    } else if (kind == "role_changed") {
      for (const auto& u : event->Members) {
        if (auto it = m.list.find(u); it != m.list.end()) it->second.Role = event->Role;
      }
    } else if (kind == "group_created") {
      m.list.clear();
      m.list[header.SenderID] = GroupMember{"owner", ts};
      for (const auto& u : event->Members) m.list[u] = GroupMember{"member", ts};
      m.known = true;
    } else if (kind == "owner_changed") {
      for (auto& [_, mb] : m.list) {
        if (mb.Role == "owner") mb.Role = "admin";
      }
      if (auto it = m.list.find(event->Owner); it != m.list.end()) it->second.Role = "owner";
    } else {
      for (const auto& u : event->Members) m.list.erase(u);
      m.leftAt = m.pos;
      removed = true;
    }
    retryEpochs(header.TargetID, a);
  }
  run(std::move(a));
  return removed;
}

e2ee::LogPos DeviceKeyManager::removedBySelf(const std::string& group,
                                             const std::vector<std::string>& users, uint64_t seq) {
  std::lock_guard lk(mu_);
  GroupMembers& m = members(group);
  for (const auto& u : users) m.list.erase(u);
  if (m.pos.Seq < seq) m.pos.Seq = seq;
  const e2ee::LogPos at{m.pos.SC, seq};
  if (m.leftAt.Before(at)) m.leftAt = at;
  return at;
}

void DeviceKeyManager::addedBySelf(const std::string& group,
                                   const std::vector<std::string>& users) {
  std::lock_guard lk(mu_);
  GroupMembers& m = members(group);
  const int64_t now = clock_.unixNanos() / 1'000'000;
  for (const auto& u : users) m.list.try_emplace(u, GroupMember{"member", now});
}

e2ee::LogPos DeviceKeyManager::leftAt(const std::string& group) {
  std::lock_guard lk(mu_);
  return members(group).leftAt;
}

e2ee::LogPos DeviceKeyManager::latestPos(const std::string& group) {
  std::lock_guard lk(mu_);
  return members(group).pos;
}

}  // namespace kandro::client
