// Epochs to members and member lists for an encrypted group's keys: sealing
// and sending epoch packets (with one later attempt for members whose
// directory records were missing), and reading the full member list into
// the key manager, one read per group at a time.
#include "internal/concurrency/select.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

std::vector<std::string> Groups::sealAndSendEpoch(DeviceKeyManager& keys, const std::string& group,
                                                  const std::string& reason,
                                                  const e2ee::Bytes& card,
                                                  const std::vector<e2ee::EpochKey>& epochs,
                                                  const std::vector<std::string>& recipients) {
  std::lock_guard sending(epochSendMu_);
  auto sealed = keys.groupEpochs().packets().sealEpochTo(group, reason, card, epochs, recipients);
  if (!sealed.ok()) {
    env_.logger->warn("e2ee: group keys not sealed",
                      {log::str("group", group), log::err(sealed.error())});
    return {};
  }
  for (const auto& [to, packets] : sealed->packets) {
    for (const auto& packet : packets) {
      const std::span<const uint8_t> body{reinterpret_cast<const uint8_t*>(packet.data()),
                                          packet.size()};
      Status s = env_.sendPlain ? env_.sendPlain(to, "e2e_epoch", body) : ErrGroupsUnsupported;
      if (!s.ok()) {
        env_.logger->debug("e2ee: group keys not sent",
                           {log::str("group", group), log::str("to", to), log::err(s)});
      }
    }
  }
  return sealed->missing;
}

void Groups::sendGroupEpoch(const std::string& group, const std::string& reason,
                            const e2ee::Bytes& card, const std::vector<e2ee::EpochKey>& epochs,
                            const std::vector<std::string>& recipients) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  auto missing = sealAndSendEpoch(*keys, group, reason, card, epochs, recipients);
  if (missing.empty()) return;
  env_.spawn("groupEpochLater", [this, keys, group, reason, card, epochs, missing] {
    auto arrived = keys->peerWaits().waitAsked(missing, kEpochRecordWait, env_.ctx);
    if (!arrived.empty()) sealAndSendEpoch(*keys, group, reason, card, epochs, arrived);
  });
}

void Groups::fetchGroupMembers(const std::string& group) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  auto [reads, fetched] = keys->membership().startFetch(group);
  if (!reads) {
    (void)concurrency::select({concurrency::onSignal(fetched), concurrency::onDone(env_.ctx)},
                              env_.clock);
    return;
  }
  const auto at = env_.clock.now();
  std::vector<frame::GroupMemberInfo> list;
  uint64_t after = 0;
  for (;;) {
    auto page = GroupMembers(group, after, kMemberPage);
    if (!page.err.ok()) {
      env_.logger->debug("e2ee: group members not read",
                         {log::str("group", group), log::err(page.err)});
      keys->membership().fetchFailed(group);
      return;
    }
    list.insert(list.end(), page.value.Members.begin(), page.value.Members.end());
    if (!page.value.More || list.size() > kMaxEncryptedMembers) break;
    after = page.value.After;
  }
  keys->membership().setGroupMembers(group, list, at);
}

}  // namespace kandro::client
