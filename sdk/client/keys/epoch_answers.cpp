// The answers to other members' requests for group epochs: only to a known
// member's device listed in its verified record, each key at most once a
// second per device, and to another user only the epochs that began since it
// last came into the group.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/chat_keys.h"
#include "sdk/client/keys/epoch_packets.h"

namespace kandro::client {

namespace log = kandro::logger;

EpochPackets::EpochAnswer EpochPackets::epochAnswer(const std::string& requester,
                                                    const e2ee::EpochRequest& request) {
  KeysActions a;
  EpochAnswer out;
  {
    auto ring = keyring_.hold();
    out = epochAnswerLocked(ring, requester, request, a);
  }
  directory_.carryOut(std::move(a));
  return out;
}

EpochPackets::EpochAnswer EpochPackets::epochAnswerLocked(GroupKeyring::Held& ring,
                                                          const std::string& requester,
                                                          const e2ee::EpochRequest& request,
                                                          KeysActions& a) {
  if (!directory_.readyToSeal()) return {};
  if (!membership_.listedMember(request.Group, requester)) {
    debug("e2ee: epoch key request from a non-member",
          {log::str("group", request.Group), log::str("from", requester)});
    return {};
  }
  const auto device = directory_.recordDevice(requester, request.Device, a);
  if (!device) return {{}, true};
  // The user's own devices keep all of its epochs; anyone else gets only
  // what was said since it came in, so neither a link nor a re-add opens the
  // time before it or the time it was out.
  std::optional<GroupEntry> entry;
  if (requester != user_) {
    entry = membership_.entryOf(request.Group, requester, 0);
    if (!entry) return {{}, false, true};
  }
  const GroupKeys* keys = ring.group(request.Group);
  if (!keys) return {};
  std::vector<e2ee::EpochKey> epochs;
  for (const auto& id : request.Want) {
    const e2ee::EpochKey* epoch = keys->epoch(id);
    if (!epoch) continue;
    if (entry && !notBefore(epoch->Pos, entry->in)) {
      debug("e2ee: epoch from before the member came in not handed",
            {log::str("group", request.Group), log::str("from", requester)});
      continue;
    }
    const std::string answer = "epoch/" + keyName(requester, request.Device, id);
    if (!directory_.answerOnce(answer)) continue;
    const bool listed = std::any_of(epochs.begin(), epochs.end(),
                                    [&](const e2ee::EpochKey& e) { return e.KeyID == id; });
    if (!listed) epochs.push_back(*epoch);
  }
  if (epochs.empty()) return {};
  const e2ee::Recipient to{requester, device->ID, device->KEM};
  auto packets = directory_.sealEpochsFor(request.Group, "ask", keys->Card.span(), epochs, to);
  if (!packets.ok()) return {};
  EpochAnswer out;
  for (const auto& p : *packets) {
    try {
      out.packets.push_back(e2ee::toJsonText(p));
    } catch (const nlohmann::json::exception&) {
      // Left out; the others still go.
    }
  }
  return out;
}

}  // namespace kandro::client
