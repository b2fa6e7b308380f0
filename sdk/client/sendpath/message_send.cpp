// The 1:1 message send paths: the header, the router (group sealing,
// end-to-end sealing, plain), the hand-over to the outbox, the public senders
// of texts, edits, reactions and room messages, and the memory of the ids this
// device sent (so that the service's echo of them is dropped).

#include <fmt/format.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"

namespace kandro::client {

namespace {

bool isGroupTarget(const std::string& target) {
  return target.size() >= 2 && target.rfind("g-", 0) == 0;
}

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

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

frame::MessageHeader Client::newMessageHeader(const std::string& target, const std::string& id,
                                              const std::string& kind) {
  frame::MessageHeader h;
  h.MessageID = id.empty() ? newMessageID() : id;
  h.Timestamp = clock_.unixNanos() / 1'000'000;
  h.SenderID = SelfID();
  h.TargetID = target;
  h.Kind = kind;
  h.Retransmit = sentIDs_.contains(h.MessageID);
  sentIDs_.mark(h.MessageID);
  return h;
}

Status Client::queueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  // After a failed Connect nothing would ever carry the message out.
  if (Error refused = session_.gate().refusal()) return refused;
  if (!header.MediaType.empty() && header.E2E.empty()) {
    return errors::make("e2ee: a sealed file's message would leave unencrypted");
  }
  return delivery_.send(header, body);
}

Status Client::sendDirect(KeyManager& keys, frame::MessageHeader header,
                          std::span<const uint8_t> body) {
  auto sealed = keys.e2eeSeal(header, body);
  if (!sealed.ok()) return sealed.error();
  if (sealed->held) return okStatus();
  if (header.E2E.empty()) header.ReceiptStatus.clear();
  if (header.Kind.empty()) {
    if (auto h = hooks_.onE2EESent.get()) h(header.MessageID, !header.E2E.empty());
  }
  return queueMessage(header, sealed->body);
}

Client::SendOutcome Client::sendMessageOpts(const std::string& target, const std::string& id,
                                            const std::string& kind,
                                            const std::string& receiptStatus,
                                            std::span<const uint8_t> body,
                                            const std::vector<frame::TextEntity>& entities) {
  frame::MessageHeader h = newMessageHeader(target, id, kind);
  h.Entities = entities;
  auto keys = keyManager();
  if (keys && isGroupTarget(target)) {
    std::lock_guard lk(e2eeSendMu_);
    auto held = keys->holdGroupSend(h, body);
    if (!held.ok()) return {h.MessageID, held.error()};
    if (*held) return {h.MessageID, okStatus()};
    auto sealed = keys->sealGroupMessage(h, body);
    if (!sealed.ok()) return {h.MessageID, sealed.error()};
    return {h.MessageID, queueMessage(h, *sealed)};
  }
  if (!keys || isGroupTarget(target) || isKeyControlKind(kind)) {
    return {h.MessageID, queueMessage(h, body)};
  }
  h.ReceiptStatus = receiptStatus;
  Status s;
  {
    std::lock_guard lk(e2eeSendMu_);
    s = sendDirect(*keys, h, body);
  }
  if (!s.ok() && reportsSendFailure(s)) {
    if (auto cb = hooks_.onE2EESendFailed.get()) {
      safeGo("onE2EESendFailed", [cb, id = h.MessageID, s] { cb(id, s); });
    }
  }
  return {h.MessageID, s};
}

Client::SendOutcome Client::sendMessage(const std::string& target, const std::string& id,
                                        const std::string& kind, std::span<const uint8_t> body) {
  return sendMessageOpts(target, id, kind, "", body, {});
}

Client::SendOutcome Client::sendPlain(const std::string& target, const std::string& kind,
                                      std::span<const uint8_t> body) {
  frame::MessageHeader h = newMessageHeader(target, "", kind);
  return {h.MessageID, queueMessage(h, body)};
}

namespace {

Result<std::string> idOrError(const Client::SendOutcome& out) {
  if (!out.status.ok()) return out.status;
  return out.id;
}

// { key: record } as the body of an event message.
template <typename Record>
Result<std::string> eventBody(std::string_view key, const Record& record) {
  auto json = frame::encodeJson(record);
  if (!json.ok()) return json.error();
  return fmt::format("{{\"{}\":{}}}", key, *json);
}

}  // namespace

Status Client::SendTextMessage(const std::string& peer, const std::string& text) {
  return sendMessage(peer, "", "", bytesOf(text)).status;
}

Result<std::string> Client::SendTextMessageWithID(const std::string& peer, const std::string& id,
                                                  const std::string& text) {
  return idOrError(sendMessage(peer, id, "", bytesOf(text)));
}

Result<std::string> Client::SendFormattedMessage(const std::string& peer, const std::string& id,
                                                 const std::string& text,
                                                 const std::vector<frame::TextEntity>& entities) {
  return idOrError(sendMessageOpts(peer, id, "", "", bytesOf(text), entities));
}

Result<std::string> Client::SendMessageEdit(const std::string& peer, const std::string& editedID,
                                            const std::string& text) {
  return SendFormattedEdit(peer, editedID, text, {});
}

Result<std::string> Client::SendFormattedEdit(const std::string& peer, const std::string& editedID,
                                              const std::string& text,
                                              const std::vector<frame::TextEntity>& entities) {
  frame::MessageEditEvent edit;
  edit.MessageID = editedID;
  edit.Text = text;
  edit.Entities = entities;
  auto body = eventBody("edit", edit);
  if (!body.ok()) return body.error();
  return idOrError(sendMessage(peer, "", "edit", bytesOf(*body)));
}

Result<std::string> Client::SendReaction(const std::string& peer, const std::string& messageID,
                                         const std::string& emoji, bool remove, bool peerMessage) {
  frame::MessageReactionEvent reaction{messageID, emoji, remove, peerMessage};
  auto body = eventBody("reaction", reaction);
  if (!body.ok()) return body.error();
  return idOrError(sendMessage(peer, "", "reaction", bytesOf(*body)));
}

Status Client::SendToRoom(const std::string& roomID, const std::string& text) {
  frame::MessageHeader h;
  h.MessageID = newRoomMessageID(clock_.unixNanos());
  h.SenderID = SelfID();
  h.Timestamp = clock_.unixNanos() / 1'000'000;
  h.TargetID = roomID;
  auto payload = buildPayload(h, bytesOf(text));
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameRoomMessage;
  f->SetPriority(4);
  f->StreamID = 1;
  f->Payload = frame::PayloadBytes::own(std::move(*payload));
  return sendPrioritized(std::move(f));
}

}  // namespace kandro::client
