// The key manager's picture of one encrypted group's membership, anchored to
// positions in the group's log. Kept in memory only: after a restart every
// list is read again when first needed.
//
// Thread safety: plain values; the key manager guards them with its lock.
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
};

}  // namespace kandro::client
