// New epochs of an encrypted group: after members left (at once when this
// client removed them, else after this member's turn in the maker order,
// dropped when another member's epoch came first or a later removal took
// over), when the current one grew old, and after one of the user's devices
// left; and the group's keys handed to the members this client asked to add.
#include <algorithm>
#include <tuple>

#include "pkg/frame/json_record.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

bool samePos(const e2ee::LogPos& a, const e2ee::LogPos& b) {
  return a.SC == b.SC && a.Seq == b.Seq;
}

}  // namespace

void Groups::makeEpoch(DeviceKeyManager& keys, const std::string& group, e2ee::LogPos pos,
                       const std::string& reason, const std::vector<std::string>& leftOut) {
  if (pos.SC == 0) {
    auto page = GroupHistory(group, std::nullopt, 1);
    if (page.err.ok() && page.value.Stream > 0) {
      keys.membership().noteGroupStream(group, page.value.Stream);
      pos.SC = page.value.Stream;
    }
  }
  auto [list, known] = keys.membership().memberList(group);
  if (!known) {
    fetchGroupMembers(group);
    std::tie(list, known) = keys.membership().memberList(group);
  }
  if (!known) {
    env_.logger->warn("e2ee: no new group epoch: members unknown", {log::str("group", group)});
    return;
  }
  auto made = keys.groupEpochs().rotation().newEpoch(group, pos);
  if (!made.ok()) {
    env_.logger->warn("e2ee: no new group epoch",
                      {log::str("group", group), log::err(made.error())});
    return;
  }
  // Held sends go out under the new epoch before its packets.
  if (env_.flushGroupSends) env_.flushGroupSends(group);
  const std::string self = env_.selfID();
  if (!self.empty() && std::find(list.begin(), list.end(), self) == list.end()) {
    list.push_back(self);
  }
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::string& u) {
                              return std::find(leftOut.begin(), leftOut.end(), u) != leftOut.end();
                            }),
             list.end());
  sendGroupEpoch(group, reason, made->card, {made->epoch}, list);
}

void Groups::rekeyAfterRemove(const frame::GroupOpPayload& reply) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys || reply.Seq == 0 || !keys->groupEpochs().keyring().holdsGroupKeys(reply.RoomID))
    return;
  const e2ee::LogPos at = keys->membership().removedBySelf(reply.RoomID, reply.Members, reply.Seq);
  env_.spawn("groupRekey",
             [this, keys, group = reply.RoomID, at] { makeEpoch(*keys, group, at, "leave"); });
}

void Groups::scheduleRekey(const std::shared_ptr<DeviceKeyManager>& keys,
                           const frame::MessageHeader& header, std::span<const uint8_t> body) {
  auto event = frame::decodeJson<frame::GroupEvent>(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  const std::string& group = header.TargetID;
  if (!event.ok() || !keys->groupEpochs().keyring().holdsGroupKeys(group)) return;
  const e2ee::LogPos noted = keys->membership().leftAt(group);
  env_.spawn("groupMakerTurn", [this, keys, group, actor = header.SenderID,
                                removed = std::move(event->Members), noted] {
    if (!keys->membership().memberList(group).second) fetchGroupMembers(group);
    const auto delay = keys->membership().makerDelay(group, actor, removed);
    if (delay < concurrency::Duration::zero()) return;
    env_.timers.schedule(delay, [this, keys, group, noted] {
      if (env_.ctx.done() || !keys->groupEpochs().rotation().needsEpoch(group) ||
          !samePos(keys->membership().leftAt(group), noted)) {
        return;
      }
      env_.spawn("groupMakerTurn",
                 [this, keys, group, noted] { makeEpoch(*keys, group, noted, "leave"); });
    });
  });
}

void Groups::handOverToJoiners(const frame::GroupOpPayload& reply,
                               const AskedMembers::Asked& asked) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys || reply.RoomID != asked.group ||
      !keys->groupEpochs().keyring().holdsGroupKeys(reply.RoomID))
    return;
  // Only users this client asked for: a reply naming others does not hand
  // them the group.
  auto joined = askedAndListed(asked.members, reply.Members);
  if (joined.size() < reply.Members.size()) {
    env_.logger->warn(
        "e2ee: group keys not handed to users the add did not ask for",
        {log::str("group", reply.RoomID), log::uinteger("listed", reply.Members.size()),
         log::uinteger("handed", joined.size())});
  }
  if (joined.empty()) return;
  keys->membership().addedBySelf(reply.RoomID, joined);
  std::vector<std::string> unasked;
  for (const auto& m : reply.Members) {
    if (std::find(joined.begin(), joined.end(), m) == joined.end()) unasked.push_back(m);
  }
  // No past epoch goes to the joiners: a new one from where the log stands
  // is theirs and the members', and an epoch request of theirs is answered
  // only from their join on.
  env_.spawn("groupHandOver", [this, keys, group = reply.RoomID, unasked = std::move(unasked)] {
    makeEpoch(*keys, group, newestLogPos(*keys, group), "join", unasked);
  });
}

void Groups::scheduleJoinRekey(const std::shared_ptr<DeviceKeyManager>& keys,
                               const frame::MessageHeader& header, std::span<const uint8_t> body) {
  auto event = frame::decodeJson<frame::GroupEvent>(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  const std::string& group = header.TargetID;
  const std::string& actor = header.SenderID;
  // An add made by a member is that member's to rekey (its reply); only a
  // user who came in by itself needs the others.
  if (!event.ok() || actor == env_.selfID() ||
      std::find(event->Members.begin(), event->Members.end(), actor) == event->Members.end() ||
      !keys->groupEpochs().keyring().holdsGroupKeys(group)) {
    return;
  }
  const e2ee::LogPos joined{keys->membership().latestPos(group).SC, header.Sequence};
  env_.spawn(
      "groupMakerTurn", [this, keys, group, actor, joiners = std::move(event->Members), joined] {
        if (!keys->membership().memberList(group).second) fetchGroupMembers(group);
        const auto delay = keys->membership().makerDelay(group, actor, joiners);
        if (delay < concurrency::Duration::zero()) return;
        env_.timers.schedule(delay, [this, keys, group, joined] {
          if (env_.ctx.done() || !keys->groupEpochs().rotation().needsJoinEpoch(group, joined))
            return;
          env_.spawn("groupMakerTurn",
                     [this, keys, group, joined] { makeEpoch(*keys, group, joined, "join"); });
        });
      });
}

e2ee::LogPos Groups::newestLogPos(DeviceKeyManager& keys, const std::string& group) {
  e2ee::LogPos at = keys.membership().latestPos(group);
  auto page = GroupHistory(group, std::nullopt, 1);
  if (!page.err.ok()) return at;
  if (page.value.Stream > 0) {
    keys.membership().noteGroupStream(group, page.value.Stream);
    at.SC = page.value.Stream;
  }
  // A page of one: the cursor to the older ones is the newest message's.
  if (page.value.Before && page.value.Before->Seq > at.Seq) at.Seq = page.value.Before->Seq;
  return at;
}

void Groups::renewIfOld(const std::string& group) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys || !keys->groupEpochs().rotation().ageDue(group)) return;
  renewing_.start(env_.spawn, "groupEpochAge", group, [this, keys, group] {
    if (keys->groupEpochs().rotation().ageDue(group))
      makeEpoch(*keys, group, keys->membership().latestPos(group), "age");
  });
}

void Groups::renewAllGroups() {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  auto listed = ListGroups();
  if (!listed.err.ok()) {
    env_.logger->warn("e2ee: groups not renewed after a device left", {log::err(listed.err)});
    return;
  }
  for (const auto& g : listed.value) {
    if (!g.E2E || !keys->groupEpochs().keyring().holdsGroupKeys(g.RoomID)) continue;
    makeEpoch(*keys, g.RoomID, keys->membership().latestPos(g.RoomID), "device");
  }
}

}  // namespace kandro::client
