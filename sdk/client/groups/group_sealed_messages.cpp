// Encrypted group messages on the way in: opened in place by the key
// manager, held while the sender's record or the epoch key is missing, and
// delivered in order through the group callback queue once they open.
#include "internal/logger/logger.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/group_clear.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

bool Groups::openGroupMessage(GroupMessage& m) {
  if (m.Header.E2E.empty()) return false;
  auto keys = env_.keys ? env_.keys() : nullptr;
  // A sealed message this client cannot open is never delivered.
  if (!keys) return true;
  keys->groupEpochs().keyring().noteEncryptedGroup(m.Header.TargetID, true);
  frame::MessageHeader header;
  GroupOpening opened;
  for (;;) {
    uint64_t retries;
    {
      std::lock_guard lk(heldMu_);
      retries = heldRetries_;
    }
    header = m.Header;
    opened = keys->groupEpochs().sealing().openGroup(header, m.Body);
    if (!opened.held) break;
    std::lock_guard lk(heldMu_);
    // The record or epoch it waits for came while it was being opened, and
    // the retry that followed did not see it: it is opened again instead.
    if (heldRetries_ != retries) continue;
    if (held_.size() >= kMaxHeldGroupMessages) held_.pop_front();
    held_.push_back(std::move(m));
    return true;
  }
  if (!opened.err.ok()) {
    if (env_.logger) {
      env_.logger->debug("e2ee: group message not opened",
                         {log::str("group", m.Header.TargetID),
                          log::str("message", m.Header.MessageID), log::err(opened.err)});
    }
    return true;
  }
  m.Body = withServerRole(header, opened.plain);
  m.Header = std::move(header);
  return false;
}

void Groups::retryGroupHeld() {
  std::deque<GroupMessage> taken;
  {
    std::lock_guard lk(heldMu_);
    ++heldRetries_;
    taken.swap(held_);
  }
  for (auto& m : taken) {
    if (openGroupMessage(m)) continue;
    if (!onMessage_.get()) continue;
    calls_.add("onGroupMessage", [this, m = std::move(m)] {
      if (auto h = onMessage_.get()) h(m);
    });
  }
}

void Groups::noteEncryptedGroups(const frame::GroupOpPayload& reply) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  if (reply.E2E && !reply.RoomID.empty())
    keys->groupEpochs().keyring().noteEncryptedGroup(reply.RoomID, true);
  for (const auto& g : reply.Groups) {
    if (!g.RoomID.empty()) keys->groupEpochs().keyring().noteEncryptedGroup(g.RoomID, g.E2E);
  }
  for (const auto& [group, created] : reply.Streams) {
    if (keys->groupEpochs().keyring().tracksMembers(group))
      keys->membership().noteGroupStream(group, created);
  }
  // Sends held until a group's state was known may go now.
  const bool told = reply.E2E || !reply.Groups.empty();
  if (told && env_.flushGroupSends && !keys->groupSends().groupsWithHeldSends().empty()) {
    (void)env_.spawn("groupSendsFlush", [this] { flushAllGroupSends(); });
  }
}

void Groups::askGroupState(const std::string& group) {
  (void)env_.spawn("groupState", [this, group] {
    // The reply itself tells the key manager (noteEncryptedGroups).
    auto info = GroupInfo({group});
    if (!info.err.ok() && env_.logger) {
      env_.logger->debug("e2ee: group state not read",
                         {log::str("group", group), log::err(info.err)});
    }
  });
}

void Groups::flushAllGroupSends() {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys || !env_.flushGroupSends) return;
  for (const auto& group : keys->groupSends().groupsWithHeldSends()) env_.flushGroupSends(group);
}

size_t Groups::heldGroupMessages() {
  std::lock_guard lk(heldMu_);
  return held_.size();
}

}  // namespace kandro::client
