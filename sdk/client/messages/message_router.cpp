// The message router: the header, the routing of a message (group sealing,
// end-to-end sealing, plain), the hand-over to the delivery, and the flush of
// the direct messages the key manager held.
#include "sdk/client/messages/message_router.h"

#include "internal/ids/group_id.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

bool isKeyControlKind(const std::string& kind) {
  static constexpr std::string_view kinds[] = {"e2e_key",    "e2e_bkey",    "e2e_call",
                                               "e2e_hist",   "e2e_epoch",   "e2e_keyreq",
                                               "e2e_verify", "e2e_epochreq"};
  for (auto k : kinds) {
    if (kind == k) return true;
  }
  return false;
}

// Key errors that the app hears about through onE2EESendFailed.
bool reportsSendFailure(const Error& err) {
  return errors::is(err, ErrPeerKeysGone) || errors::is(err, ErrNoAccountKey) ||
         errors::is(err, ErrTooManyHeldForKeys) || errors::is(err, ErrServerWithoutE2EE);
}

}  // namespace

MessageRouter::MessageRouter(MessageRouterEnv env) : env_(std::move(env)), sentIDs_(env_.clock) {}

frame::MessageHeader MessageRouter::newMessageHeader(const std::string& target,
                                                     const std::string& id,
                                                     const std::string& kind) {
  frame::MessageHeader h;
  h.MessageID = id.empty() ? newMessageID() : id;
  h.Timestamp = env_.clock.unixNanos() / 1'000'000;
  h.SenderID = env_.selfID();
  h.TargetID = target;
  h.Kind = kind;
  h.Retransmit = sentIDs_.contains(h.MessageID);
  sentIDs_.mark(h.MessageID);
  return h;
}

Status MessageRouter::queueMessage(const frame::MessageHeader& header,
                                   std::span<const uint8_t> body) {
  // After a failed Connect nothing would ever carry the message out.
  if (Error refused = env_.refusal()) return refused;
  if (!header.MediaType.empty() && header.E2E.empty()) {
    return errors::make("e2ee: a sealed file's message would leave unencrypted");
  }
  // A message travels in one frame; one larger than the service reads
  // would be refused there, and sent again after every reconnect.
  auto head = frame::encodeJson(header);
  const size_t payload = (head.ok() ? head->size() : 0) + 1 + body.size();
  if (payload > static_cast<size_t>(frame::MaxPayloadSize())) return frame::ErrPayloadTooLarge;
  return env_.delivery.send(header, body);
}

Status MessageRouter::sendDirect(KeyManager& keys, frame::MessageHeader header,
                                 std::span<const uint8_t> body) {
  auto sealed = keys.e2eeSeal(header, body);
  if (!sealed.ok()) return sealed.error();
  if (sealed->held) return okStatus();
  if (header.E2E.empty()) header.ReceiptStatus.clear();
  if (header.Kind.empty()) {
    if (auto h = env_.hooks.onE2EESent.get()) h(header.MessageID, !header.E2E.empty());
  }
  return queueMessage(header, sealed->body);
}

SendOutcome MessageRouter::sendMessageOpts(const std::string& target, const std::string& id,
                                           const std::string& kind,
                                           const std::string& receiptStatus,
                                           std::span<const uint8_t> body,
                                           const std::vector<frame::TextEntity>& entities) {
  frame::MessageHeader h = newMessageHeader(target, id, kind);
  h.Entities = entities;
  // Too large for any frame even before its header and sealing: refused
  // before anything is sealed or held.
  if (body.size() > static_cast<size_t>(frame::MaxPayloadSize())) {
    return {h.MessageID, frame::ErrPayloadTooLarge};
  }
  auto keys = env_.keys();
  if (keys && ids::isGroupId(target)) {
    std::lock_guard lk(sendMu_);
    auto held = keys->holdGroupSend(h, body);
    if (!held.ok()) return {h.MessageID, held.error()};
    if (*held) return {h.MessageID, okStatus()};
    auto sealed = keys->sealGroupMessage(h, body);
    if (!sealed.ok()) return {h.MessageID, sealed.error()};
    return {h.MessageID, queueMessage(h, *sealed)};
  }
  if (!keys || ids::isGroupId(target) || isKeyControlKind(kind)) {
    return {h.MessageID, queueMessage(h, body)};
  }
  h.ReceiptStatus = receiptStatus;
  Status s;
  {
    std::lock_guard lk(sendMu_);
    s = sendDirect(*keys, h, body);
  }
  if (!s.ok() && reportsSendFailure(s)) {
    if (auto cb = env_.hooks.onE2EESendFailed.get()) {
      env_.go("onE2EESendFailed", [cb, id = h.MessageID, s] { cb(id, s); });
    }
  }
  return {h.MessageID, s};
}

SendOutcome MessageRouter::sendMessage(const std::string& target, const std::string& id,
                                       const std::string& kind, std::span<const uint8_t> body) {
  return sendMessageOpts(target, id, kind, "", body, {});
}

SendOutcome MessageRouter::sendPlain(const std::string& target, const std::string& kind,
                                     std::span<const uint8_t> body) {
  frame::MessageHeader h = newMessageHeader(target, "", kind);
  return {h.MessageID, queueMessage(h, body)};
}

void MessageRouter::flushHeld() {
  auto keys = std::dynamic_pointer_cast<DeviceKeyManager>(env_.keys());
  if (!keys) return;
  std::lock_guard lk(sendMu_);
  auto taken = keys->directSends().takeWaiting();
  for (const auto& held : taken) {
    Status s = sendDirect(*keys, held.header, held.body);
    if (s.ok()) continue;
    if (auto cb = env_.hooks.onE2EESendFailed.get()) cb(held.header.MessageID, s);
  }
  if (!taken.empty()) {
    const size_t again = keys->directSends().settleFlushed(taken);
    env_.logger->debug("e2ee held sends flushed",
                       {log::uinteger("taken", taken.size()), log::uinteger("held_again", again)});
  }
  keys->directSends().endFlush();
}

void MessageRouter::flushGroupSends(const std::string& group) {
  auto keys = std::dynamic_pointer_cast<DeviceKeyManager>(env_.keys());
  if (!keys) return;
  std::lock_guard lk(sendMu_);
  for (auto& held : keys->groupSends().takeGroupSends(group)) {
    auto sealed = keys->sealGroupMessage(held.header, held.body);
    Status s = sealed.ok() ? queueMessage(held.header, *sealed) : sealed.error();
    if (!s.ok()) {
      env_.logger->debug(
          "e2ee: held group message not sent",
          {log::str("group", group), log::str("message", held.header.MessageID), log::err(s)});
    }
  }
}

SendOutcome MessageRouter::sendSealedMedia(const std::string& target, const std::string& id,
                                           const std::string& mediaType, const std::string& body) {
  auto keys = env_.keys();
  if (!keys) return {id, ErrNoAccountKey};
  frame::MessageHeader h = newMessageHeader(target, id, "media");
  h.MediaType = mediaType;
  const std::span<const uint8_t> plain{reinterpret_cast<const uint8_t*>(body.data()), body.size()};
  std::lock_guard lk(sendMu_);
  if (ids::isGroupId(target)) {
    auto held = keys->holdGroupSend(h, plain);
    if (!held.ok()) return {id, held.error()};
    if (*held) return {id, okStatus()};
    auto sealed = keys->sealGroupMessage(h, plain);
    if (!sealed.ok()) return {id, sealed.error()};
    if (h.E2E.empty()) {
      return {id, errors::make("e2ee: a sealed file's message would leave unencrypted")};
    }
    return {id, queueMessage(h, *sealed)};
  }
  return {id, sendDirect(*keys, h, plain)};
}

}  // namespace kandro::client
