// Missing epochs between members: the request for an epoch that a held
// message needs, sent to that message's sender, and the answer to another
// member's request, which the key manager seals to the asking device alone
// (after reading the group's log back when it does not know yet where the
// requester came in).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_text.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::optional<e2ee::EpochRequest> acceptedEpochRequest(std::span<const uint8_t> body) {
  auto req = e2ee::fromJsonText<e2ee::EpochRequest>(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!req.ok() || req->V != 1 || req->Group.empty() || req->Want.empty() ||
      req->Want.size() > EpochPackets::kMaxEpochRequestIDs) {
    return std::nullopt;
  }
  return std::move(*req);
}

void Groups::sendEpochRequest(const EpochWant& want) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  const e2ee::EpochRequest req{1, want.group, keys->directory().deviceId(), {want.keyID}};
  std::string body;
  try {
    body = e2ee::toJsonText(req);
  } catch (const nlohmann::json::exception&) {
    return;
  }
  Status s = env_.sendPlain ? env_.sendPlain(want.sender, "e2e_epochreq", bytesOf(body))
                            : ErrGroupsUnsupported;
  // Not tried again here: the next message under the key asks once a minute
  // has passed.
  if (!s.ok() && env_.logger) {
    env_.logger->debug("e2ee: epoch key request not sent",
                       {log::str("group", want.group), log::err(s)});
  }
}

void Groups::takeEpochRequest(const frame::MessageHeader& header, std::vector<uint8_t> body) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return;
  (void)env_.spawn("groupEpochRequest", [this, keys, header, body = std::move(body)] {
    answerEpochRequest(*keys, header, body);
  });
}

void Groups::answerEpochRequest(DeviceKeyManager& keys, const frame::MessageHeader& header,
                                std::span<const uint8_t> body) {
  auto req = acceptedEpochRequest(body);
  if (!req) return;
  // Without the group's keys there is nothing to answer, so a request names
  // no group that makes this client read a member list in vain.
  if (!keys.groupEpochs().keyring().holdsGroupKeys(req->Group)) return;
  if (!keys.membership().memberList(req->Group).second) fetchGroupMembers(req->Group);
  const std::string& requester = header.SenderID;
  // The answer is sealed and queued in turn with the other epoch packets
  // (the lock is let go while waiting for a record or a read).
  std::unique_lock sending(epochSendMu_);
  auto answer = keys.groupEpochs().packets().epochAnswer(requester, *req);
  if (answer.noDevice) {
    // A joiner is often a stranger whose record this client never needed:
    // the request is answered once more when the record comes within 10 s,
    // rather than left until the joiner's next request a minute later.
    sending.unlock();
    if (keys.peerWaits().waitAsked({requester}, kEpochRecordWait, env_.ctx).empty()) return;
    sending.lock();
    answer = keys.groupEpochs().packets().epochAnswer(requester, *req);
  }
  if (answer.noEntry) {
    sending.unlock();
    readEntryOf(keys, req->Group, requester);
    sending.lock();
    answer = keys.groupEpochs().packets().epochAnswer(requester, *req);
  }
  for (const auto& packet : answer.packets) {
    Status s = env_.sendPlain ? env_.sendPlain(requester, "e2e_epoch", bytesOf(packet))
                              : ErrGroupsUnsupported;
    if (!s.ok() && env_.logger) {
      env_.logger->debug("e2ee: epoch key answer not sent",
                         {log::str("group", req->Group), log::err(s)});
    }
  }
}

bool Groups::readBack(const std::string& group, uint64_t seq) {
  std::lock_guard lk(readBackMu_);
  auto it = readingBack_.find(group);
  return it != readingBack_.end() && seq <= it->second.upTo;
}

void Groups::readEntryOf(DeviceKeyManager& keys, const std::string& group,
                         const std::string& user) {
  // Messages newer than the log stands now come live; the older ones this
  // read brings were said before and must not count as new for the app.
  const uint64_t upTo = newestLogPos(keys, group).Seq;
  {
    std::lock_guard lk(readBackMu_);
    ReadBack& r = readingBack_[group];
    r.upTo = std::max(r.upTo, upTo);
    ++r.reads;
  }
  readPagesFor(keys, group, user);
  std::lock_guard lk(readBackMu_);
  if (--readingBack_[group].reads == 0) readingBack_.erase(group);
}

void Groups::readPagesFor(DeviceKeyManager& keys, const std::string& group,
                          const std::string& user) {
  std::optional<frame::GroupCursor> cursor;
  for (int pages = 0; pages < kEntryPages; ++pages) {
    auto page = GroupHistory(group, cursor, kEntryPage);
    if (!page.err.ok()) return;
    if (page.value.Stream > 0) keys.membership().noteGroupStream(group, page.value.Stream);
    if (!page.value.More || !page.value.Before) return;
    if (keys.membership().entryKnown(group, user, page.value.Before->Seq)) return;
    cursor = page.value.Before;
  }
}

}  // namespace kandro::client
