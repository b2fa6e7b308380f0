// GroupMembership: who is in each encrypted group, as far as the group's keys
// need it. It follows the service's membership events and log streams, takes
// the full list read from the service (one read per group at a time) and this
// client's own adds and removals, and answers whether someone was a member,
// where a user last came in, and in which turn this user makes a new epoch.
//
// Thread safety: every operation may be called from any thread. Every
// group's picture lives on the key manager's serial queue: each operation is
// one step on it (within the directory's steps, a part of that step) and
// calls nothing within it, so the other group parts ask it within their own
// steps. A changed list takes the held epoch packets again through
// `listChanged`, called after the step, on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/group_members_record.h"
#include "sdk/client/keys/keys_queue.h"

namespace kandro::client {

class GroupMembership {
 public:
  GroupMembership(std::string user, concurrency::Clock& clock, const KeysQueue& queue,
                  std::function<void(const std::string& group)> listChanged);
  GroupMembership(const GroupMembership&) = delete;
  GroupMembership& operator=(const GroupMembership&) = delete;

  // Replaces the group's list (a full read, or a new group's first list)
  // and takes again the epoch packets held for it.
  void setGroupMembers(const std::string& group, const std::vector<frame::GroupMemberInfo>& list,
                       concurrency::TimePoint at);
  // True when this caller reads the list; else the signal of the read under way.
  std::pair<bool, concurrency::Signal> startFetch(const std::string& group);
  void fetchFailed(const std::string& group);
  // The members' ids (no fixed order) and whether the list is complete.
  std::pair<std::vector<std::string>, bool> memberList(const std::string& group);
  // A member's role and join time, if listed.
  std::optional<GroupMember> groupMember(const std::string& group, const std::string& user);
  // The creation time of the group's log stream as the service reports it;
  // a newer stream makes the list unknown.
  void noteGroupStream(const std::string& group, int64_t created);
  // Applies one of the service's membership events; true when it recorded
  // a removal (a new epoch is then due).
  bool applyGroupEvent(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // This client's own successful "remove" (the removal's position) and "add".
  e2ee::LogPos removedBySelf(const std::string& group, const std::vector<std::string>& users,
                             uint64_t seq);
  void addedBySelf(const std::string& group, const std::vector<std::string>& users);
  e2ee::LogPos leftAt(const std::string& group);
  e2ee::LogPos latestPos(const std::string& group);
  // Whether the events seen tell where `user` last came into the group;
  // `oldestRead` is the sequence of the oldest message of a log read back,
  // 0 when none.
  bool entryKnown(const std::string& group, const std::string& user, uint64_t oldestRead = 0);

  static constexpr auto kFirstMakerDelay = std::chrono::seconds(5);
  static constexpr auto kMakerStep = std::chrono::seconds(3);
  // How long this member waits before making the epoch after `actor`
  // removed `removed` (owners, then admins, then the rest; earlier joiners
  // first; then by user id); negative when this user takes no turn.
  concurrency::Duration makerDelay(const std::string& group, const std::string& actor,
                                   const std::vector<std::string>& removed);

  // What the group parts ask. None of these starts following a group.
  // Whether the group's membership is followed at all.
  bool follows(const std::string& group);
  // The newest removal or departure seen, for a followed group.
  std::optional<e2ee::LogPos> removalSeen(const std::string& group);
  // Whether `user` is on the complete list of a followed group.
  bool listedMember(const std::string& group, const std::string& user);
  // Where `user` last came in, when the events seen tell (entryKnown).
  std::optional<GroupEntry> entryOf(const std::string& group, const std::string& user,
                                    uint64_t oldestRead);
  // Whether `user` was a member at `pos` (an epoch packet's position, taken
  // at `at`). Unsure while the list is unknown or older than `pos`; then
  // `read` tells whether no read is under way, and one should start.
  struct Standing {
    bool member = false;
    bool unsure = false;
    bool read = false;
  };
  Standing memberAt(const std::string& group, const std::string& user, const e2ee::LogPos& pos,
                    concurrency::TimePoint at);

 private:
  // Within a step; starts following the group.
  GroupMembers& members(const std::string& group);
  const GroupEntry* entryLocked(const std::string& group, const std::string& user,
                                uint64_t oldestRead);

  const std::string user_;
  concurrency::Clock& clock_;
  const std::function<void(const std::string& group)> listChanged_;

  const KeysQueue& queue_;
  std::map<std::string, GroupMembers> groups_;  // on queue_
};

}  // namespace kandro::client
