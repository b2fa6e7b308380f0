// Membership tracking for encrypted groups' keys: the service's membership
// events and log streams, the full list read from the service (one read per
// group at a time), this client's own adds and removals, whether the sender
// of an epoch packet was a member, and the order in which members make a new
// epoch after a removal.
#include "sdk/client/keys/group_membership.h"

#include <algorithm>
#include <tuple>

#include "pkg/frame/json_record.h"
#include "sdk/client/keys/byte_views.h"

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

int rolePrecedence(const std::string& role) {
  if (role == "owner") return 0;
  if (role == "admin") return 1;
  return 2;
}

}  // namespace

GroupMembership::GroupMembership(std::string user, concurrency::Clock& clock,
                                 const KeysQueue& queue,
                                 std::function<void(const std::string& group)> listChanged)
    : user_(std::move(user)), clock_(clock), listChanged_(std::move(listChanged)), queue_(queue) {}

GroupMembers& GroupMembership::members(const std::string& group) { return groups_[group]; }

const GroupEntry* GroupMembership::entryLocked(const std::string& group, const std::string& user,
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

bool GroupMembership::entryKnown(const std::string& group, const std::string& user,
                                 uint64_t oldestRead) {
  KeysQueue::Turn turn(queue_);
  return entryLocked(group, user, oldestRead) != nullptr;
}

std::optional<GroupEntry> GroupMembership::entryOf(const std::string& group,
                                                   const std::string& user, uint64_t oldestRead) {
  KeysQueue::Turn turn(queue_);
  const GroupEntry* e = entryLocked(group, user, oldestRead);
  if (!e) return std::nullopt;
  return *e;
}

void GroupMembership::setGroupMembers(const std::string& group,
                                      const std::vector<frame::GroupMemberInfo>& list,
                                      concurrency::TimePoint at) {
  {
    KeysQueue::Turn turn(queue_);
    GroupMembers& m = members(group);
    if (m.fetching) {
      m.fetched.release();
      m.fetching = false;
    }
    m.list.clear();
    for (const auto& info : list) m.list[info.UserID] = GroupMember{info.Role, info.JoinedAt};
    m.known = true;
    m.fetchedAt = at;
  }
  if (listChanged_) listChanged_(group);
}

std::pair<bool, concurrency::Signal> GroupMembership::startFetch(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  if (m.fetching) return {false, m.fetched};
  m.fetched = concurrency::Signal();
  m.fetching = true;
  return {true, m.fetched};
}

void GroupMembership::fetchFailed(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  if (!m.fetching) return;
  m.fetched.release();
  m.fetching = false;
}

std::pair<std::vector<std::string>, bool> GroupMembership::memberList(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  const GroupMembers& m = members(group);
  std::vector<std::string> ids;
  ids.reserve(m.list.size());
  for (const auto& [user, _] : m.list) ids.push_back(user);
  return {std::move(ids), m.known};
}

std::optional<GroupMember> GroupMembership::groupMember(const std::string& group,
                                                        const std::string& user) {
  KeysQueue::Turn turn(queue_);
  const GroupMembers& m = members(group);
  if (auto it = m.list.find(user); it != m.list.end()) return it->second;
  return std::nullopt;
}

GroupMembership::Standing GroupMembership::memberAt(const std::string& group,
                                                    const std::string& user,
                                                    const e2ee::LogPos& pos,
                                                    concurrency::TimePoint at) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  const bool stale = m.pos.Before(pos) && at > m.fetchedAt;
  if (m.known && !stale) return {m.list.count(user) > 0, false, false};
  return {false, true, !m.fetching};
}

bool GroupMembership::follows(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  return groups_.count(group) > 0;
}

std::optional<e2ee::LogPos> GroupMembership::removalSeen(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  auto m = groups_.find(group);
  if (m == groups_.end()) return std::nullopt;
  return m->second.leftAt;
}

bool GroupMembership::listedMember(const std::string& group, const std::string& user) {
  KeysQueue::Turn turn(queue_);
  auto m = groups_.find(group);
  return m != groups_.end() && m->second.known && m->second.list.count(user) > 0;
}

concurrency::Duration GroupMembership::makerDelay(const std::string& group,
                                                  const std::string& actor,
                                                  const std::vector<std::string>& removed) {
  KeysQueue::Turn turn(queue_);
  const GroupMembers& m = members(group);
  struct Turn {
    int rank;
    int64_t joined;
    const std::string* user;
  };
  std::vector<Turn> order;
  order.reserve(m.list.size());
  for (const auto& [user, mb] : m.list)
    order.push_back({rolePrecedence(mb.Role), mb.Joined, &user});
  std::sort(order.begin(), order.end(), [](const Turn& a, const Turn& b) {
    return std::tie(a.rank, a.joined, *a.user) < std::tie(b.rank, b.joined, *b.user);
  });
  const bool selfRemoved = std::find(removed.begin(), removed.end(), actor) != removed.end();
  const concurrency::Duration base = selfRemoved ? concurrency::Duration::zero() : kFirstMakerDelay;
  for (size_t i = 0; i < order.size(); ++i) {
    if (*order[i].user == user_) return base + static_cast<int>(i) * kMakerStep;
  }
  return concurrency::Duration(-1);
}

void GroupMembership::noteGroupStream(const std::string& group, int64_t created) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  if (m.pos.SC == 0) {
    m.pos.SC = created;
    if (m.leftAt.Seq > 0 && m.leftAt.SC == 0) m.leftAt.SC = created;
  } else if (created > m.pos.SC) {
    m.pos = e2ee::LogPos{created, 0};
    m.known = false;
  }
}

bool GroupMembership::applyGroupEvent(const frame::MessageHeader& header,
                                      std::span<const uint8_t> body) {
  const std::string& kind = header.Kind;
  if (kind != "member_added" && kind != "role_changed" && kind != "group_created" &&
      kind != "owner_changed" && kind != "member_removed") {
    return false;
  }
  auto event = frame::decodeJson<frame::GroupEvent>(textOf(body));
  if (!event.ok()) return false;
  bool removed = false;
  {
    KeysQueue::Turn turn(queue_);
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
  }
  if (listChanged_) listChanged_(header.TargetID);
  return removed;
}

e2ee::LogPos GroupMembership::removedBySelf(const std::string& group,
                                            const std::vector<std::string>& users, uint64_t seq) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  for (const auto& u : users) m.list.erase(u);
  if (m.pos.Seq < seq) m.pos.Seq = seq;
  const e2ee::LogPos at{m.pos.SC, seq};
  if (m.leftAt.Before(at)) m.leftAt = at;
  return at;
}

void GroupMembership::addedBySelf(const std::string& group, const std::vector<std::string>& users) {
  KeysQueue::Turn turn(queue_);
  GroupMembers& m = members(group);
  const int64_t now = clock_.unixNanos() / 1'000'000;
  for (const auto& u : users) m.list.try_emplace(u, GroupMember{"member", now});
}

e2ee::LogPos GroupMembership::leftAt(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  return members(group).leftAt;
}

e2ee::LogPos GroupMembership::latestPos(const std::string& group) {
  KeysQueue::Turn turn(queue_);
  return members(group).pos;
}

}  // namespace kandro::client
