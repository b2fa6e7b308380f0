// The key manager's picture of one encrypted group's membership, anchored to
// positions in the group's log. Kept in memory only: after a restart every
// list is read again when first needed.
//
// Thread safety: plain values; the group membership keeps them on the key
// manager's queue.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "pkg/e2ee/epoch_key.h"

namespace kandro::client {

struct GroupMember {
  std::string Role;    // "owner", "admin", "member" or a role text the service gave
  int64_t Joined = 0;  // Unix milliseconds
};

// Where one user last came into the group and last went out of it, in the
// group's log, from the membership events seen (live or read back from the
// log). The members the group was made with came in at position zero.
struct GroupEntry {
  bool entered = false;
  e2ee::LogPos in;
  std::string by;  // who made the event that brought the user in
  e2ee::LogPos out;
};

struct GroupMembers {
  // The list is complete for the current log stream.
  bool known = false;
  // How far membership has been followed.
  e2ee::LogPos pos;
  // When the last complete list was taken (a read: when its first page was asked).
  concurrency::TimePoint fetchedAt{};
  bool fetching = false;
  // Released for every waiter when the read under way ends; one per read.
  concurrency::Signal fetched;
  std::map<std::string, GroupMember> list;
  // The newest removal or departure seen; zero when none.
  e2ee::LogPos leftAt;
  std::map<std::string, GroupEntry> entries;
  // The sequence and maker of the group's "group_created" event, once seen.
  uint64_t createdSeq = 0;
  std::string creator;
};

// Whether `a` is at or after `b`. A position whose stream is not known yet
// (0) is compared by its sequence alone.
inline bool notBefore(const e2ee::LogPos& a, const e2ee::LogPos& b) {
  if (a.SC != 0 && b.SC != 0 && a.SC != b.SC) return a.SC > b.SC;
  return a.Seq >= b.Seq;
}

}  // namespace kandro::client
