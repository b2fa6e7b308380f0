// Sealing with the chat keys: a direct message sealed with the chat's own
// sender key (a fresh one when it is old, used up or was handed to a device
// no longer listed) and the key packets that hand it to the devices lacking
// it; the chains of the encrypted groups' messages; and the work the
// directory decided for the part in its step.
#include "sdk/client/keys/direct_sealing.h"

#include <algorithm>

#include "pkg/e2ee/group_keys.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {

namespace log = kandro::logger;

DirectSealing::DirectSealing(std::string user, Device device, std::shared_ptr<E2EEStore> store,
                             concurrency::Clock& clock, const KeysQueue& queue,
                             std::shared_ptr<logger::Logger> logger, SealingDirectory& directory)
    : user_(std::move(user)),
      device_(std::move(device)),
      store_(std::move(store)),
      clock_(clock),
      logger_(std::move(logger)),
      directory_(directory),
      queue_(queue) {}

void DirectSealing::debug(std::string_view message, std::initializer_list<log::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void DirectSealing::noteSave(const Status& s, std::string_view what) {
  if (!s.ok()) debug("e2ee: key store save failed", {log::str("what", what), log::err(s)});
}

Result<DirectSealing::Outgoing> DirectSealing::seal(frame::MessageHeader& header,
                                                    std::span<const uint8_t> body, bool helloSeen,
                                                    bool serverE2EE, KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  Outgoing out;
  auto plan = directory_.planSend(header, body, helloSeen, serverE2EE, a);
  if (!plan.ok()) return plan.error();
  if (plan->hold) {
    out.hold = true;
    return out;
  }
  if (plan->clear) {
    out.body.assign(body.begin(), body.end());
    return out;
  }
  const std::string& peerId = header.TargetID;
  const std::set<std::string>& names = plan->names;

  auto chatKeys = chat(peerId);
  if (!chatKeys.ok()) return chatKeys.error();
  ChatKeys& keys = **chatKeys;
  const int64_t nowMs = clock_.unixNanos() / 1'000'000;
  if (keys.Own) {
    const OwnKey& own = *keys.Own;
    const bool gone = std::any_of(own.SentTo.begin(), own.SentTo.end(),
                                  [&](const std::string& n) { return names.count(n) == 0; });
    if (own.Count >= kOwnKeyMaxCount || nowMs - own.Created > kOwnKeyMaxAge.count() || gone) {
      keys.Past.push_back(own.Key);
      if (keys.Past.size() > kMaxPastKeys) {
        keys.Past.erase(keys.Past.begin(), keys.Past.end() - kMaxPastKeys);
      }
      keys.Own.reset();
    }
  }
  if (!keys.Own) {
    auto fresh = e2ee::NewSenderKey();
    if (!fresh.ok()) return fresh.error();
    keys.Own = OwnKey{std::move(*fresh), {}, nowMs, 0};
    keys.reservedTo = 0;
    a.backupDue = true;
  }
  OwnKey& own = *keys.Own;

  std::vector<e2ee::Recipient> missing;
  std::vector<std::string> missingNames;
  for (const auto& r : plan->recipients) {
    std::string n = deviceName(r.User, r.Device);
    if (std::binary_search(own.SentTo.begin(), own.SentTo.end(), n)) continue;
    missing.push_back(r);
    missingNames.push_back(std::move(n));
  }
  if (!missing.empty()) {
    auto packets = e2ee::SealKey(user_, device_.id, device_.sig, peerId, own.Key.KeyID,
                                 own.Key.Next.Key, own.Key.Next.Iter, missing);
    if (!packets.ok()) return packets.error();
    for (const auto& p : *packets) out.packets.push_back(e2ee::toJsonText(p));
    out.served = std::move(missingNames);
    out.keyID = own.Key.KeyID;
    debug("e2ee: key packet for the chat",
          {log::str("chat", peerId), log::str("key", own.Key.KeyID.String()),
           log::uinteger("devices", missing.size())});
  }

  auto head = encodeSealedHead(header.Entities);
  if (!head.ok()) return head.error();
  if (!out.packets.empty() || own.Key.Next.Iter >= keys.reservedTo) {
    if (Status s = saveOwnAhead(peerId, keys); !s.ok()) return s;
  }
  e2ee::Context ctx{user_, peerId, header.MessageID, header.Kind};
  auto sealed = keys.Own->Key.Seal(device_.id, ctx,
                                   {reinterpret_cast<const uint8_t*>(head->data()), head->size()},
                                   body, nullptr);
  if (!sealed.ok()) return sealed.error();
  keys.Own->Count += 1;
  header.E2E = sealed->envelope.String();
  header.Entities.clear();
  out.body = std::move(sealed->sealed);
  return out;
}

void DirectSealing::markServed(const std::string& chatName, const e2ee::Bytes& keyID,
                               const std::vector<std::string>& devices) {
  KeysQueue::Turn turn(queue_);
  auto keys = chat(chatName);
  if (!keys.ok() || !(*keys)->Own || (*keys)->Own->Key.KeyID != keyID) return;
  auto& sentTo = (*keys)->Own->SentTo;
  sentTo.insert(sentTo.end(), devices.begin(), devices.end());
  std::sort(sentTo.begin(), sentTo.end());
  sentTo.erase(std::unique(sentTo.begin(), sentTo.end()), sentTo.end());
  // Stored now, so that a restart does not hand the key out again.
  noteSave(saveOwnAhead(chatName, **keys), "chat");
}

Result<std::vector<uint8_t>> DirectSealing::sealWithEpoch(frame::MessageHeader& header,
                                                          std::span<const uint8_t> body,
                                                          const e2ee::EpochKey* current) {
  KeysQueue::Turn turn(queue_);
  if (!directory_.readyToSeal()) return ErrNoAccountKey;
  const std::string& groupID = header.TargetID;
  if (!current) return ErrNoGroupEpoch;
  auto record = chat(groupID);
  if (!record.ok()) return record.error();
  ChatKeys& keys = **record;
  if (!keys.Own || keys.Own->Key.KeyID != current->KeyID) {
    auto chain = e2ee::GroupSenderKey(*current, user_, device_.id);
    if (!chain.ok()) return chain.error();
    if (keys.Own) {
      keys.Past.push_back(std::move(keys.Own->Key));
      if (keys.Past.size() > kMaxPastKeys) {
        keys.Past.erase(keys.Past.begin(), keys.Past.end() - kMaxPastKeys);
      }
    }
    keys.Own = OwnKey{std::move(*chain), {}, 0, 0};
    keys.reservedTo = 0;
  }
  auto head = encodeSealedHead(header.Entities);
  if (!head.ok()) return head.error();
  if (keys.reservedTo <= keys.Own->Key.Next.Iter) {
    if (Status s = saveOwnAhead(groupID, keys); !s.ok()) return s;
  }
  const e2ee::Context ctx{user_, groupID, header.MessageID, header.Kind};
  auto sealed = keys.Own->Key.Seal(device_.id, ctx, bytesOf(*head), body, &device_.sig);
  if (!sealed.ok()) return sealed.error();
  keys.Own->Count += 1;
  header.E2E = sealed->envelope.String();
  header.Entities.clear();
  return std::move(sealed->sealed);
}

GroupOpening DirectSealing::openWithEpochs(frame::MessageHeader& header,
                                           std::span<const uint8_t> body, const e2ee::Envelope& env,
                                           const GroupKeys* epochs, bool& want, KeysActions& a) {
  GroupOpening out;
  KeysQueue::Turn turn(queue_);
  const std::string& sender = header.SenderID;
  const std::string& groupID = header.TargetID;
  const auto device = directory_.groupSender(sender, env.Device, a);
  if (!device) {
    out.held = true;
    return out;
  }
  auto record = chat(groupID);
  if (!record.ok()) {
    out.err = record.error();
    return out;
  }
  ChatKeys& keys = **record;
  const std::string name = keyName(sender, env.Device, env.KeyID);
  auto chain = keys.Received.find(name);
  if (chain == keys.Received.end()) {
    const e2ee::EpochKey* epoch = epochs ? epochs->epoch(env.KeyID) : nullptr;
    if (!epoch) {
      want = true;
      out.held = true;
      return out;
    }
    auto derived = e2ee::GroupSenderKey(*epoch, sender, env.Device);
    if (!derived.ok()) {
      out.err = derived.error();
      return out;
    }
    chain = keys.Received.emplace(name, std::move(*derived)).first;
  }
  const e2ee::Context ctx{sender, groupID, header.MessageID, header.Kind};
  auto opened = chain->second.Open(env, ctx, body, device->Sig, true);
  if (!opened.ok()) {
    out.err = opened.error();
    return out;
  }
  header.Entities.clear();
  if (auto entities = decodeSealedHead(textOf(opened->head))) header.Entities = *entities;
  const uint32_t saved = keys.savedAt.count(name) != 0 ? keys.savedAt[name] : 0;
  if (chain->second.Next.Iter - saved >= kReceivedSaveStep)
    noteSave(saveChat(groupID, keys), "chat");
  out.plain = std::move(opened->body);
  return out;
}

void DirectSealing::resume(KeysActions& a) {
  if (a.resumes.empty()) return;
  KeysQueue::Turn turn(queue_);
  resumeLocked(a);
}

void DirectSealing::decideAndResume(const std::function<void()>& decide, KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  decide();
  resumeLocked(a);
}

void DirectSealing::resumeLocked(KeysActions& a) {
  std::vector<KeysActions::Resume> steps = std::move(a.resumes);
  a.resumes.clear();
  // What the steps before added moves the places of the later ones.
  size_t calls = 0, asks = 0, groupKeys = 0;
  auto place = [](auto& list, size_t at, size_t& added, auto& work) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at + added),
                std::make_move_iterator(work.begin()), std::make_move_iterator(work.end()));
    added += work.size();
  };
  for (auto& step : steps) {
    KeysActions work;
    resumeStep(step, work);
    place(a.calls, step.calls, calls, work.calls);
    place(a.asks, step.asks, asks, work.asks);
    place(a.groupKeys, step.groupKeys, groupKeys, work.groupKeys);
    a.backupDue = a.backupDue || work.backupDue;
  }
}

void DirectSealing::resumeStep(KeysActions::Resume& step, KeysActions& a) {
  if (step.forgetAsks) asks_.clear();
  if (!step.packets.empty() || !step.requests.empty()) {
    KeysActions own;
    for (const auto& p : step.packets) {
      if (p.header.Kind == "e2e_hist") {
        takeHistory(p.header, p.body, own);
        // Its group keys stay in the packets' order.
        for (auto& g : own.groupKeys) a.groupKeys.push_back(std::move(g));
        own.groupKeys.clear();
      } else if (p.header.Kind == "e2e_epoch") {
        // Taken by the group epochs after the step, in this order.
        a.groupKeys.push_back({{}, p});
      } else {
        takePacket(p.header, p.body, own);
      }
    }
    for (const auto& r : step.requests) answerRequest(r.header, r.body, own);
    // Calls (the group retries and notices of a history part) run as calls;
    // only the message work waits for its own task.
    for (auto& call : own.calls) a.calls.push_back(std::move(call));
    own.calls.clear();
    a.backupDue = a.backupDue || own.backupDue;
    if (!own.sends.empty() || !own.deliver.empty() || !own.askPeers.empty()) {
      directory_.inBackground(std::move(own), a);
    }
  }
  if (!step.lostOf.empty()) directory_.markLost(step.lostOf, a);
  if (step.askHeld) askForHeld(a);
}

}  // namespace kandro::client
