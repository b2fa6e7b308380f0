// The app's message senders: texts, formatted texts, edits, reactions and
// receipts through the router, and room messages straight to a send queue.
#include <fmt/format.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/messages/message_router.h"

namespace kandro::client {

namespace {

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Result<std::string> idOrError(const SendOutcome& out) {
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

Status MessageRouter::SendTextMessage(const std::string& peer, const std::string& text) {
  return sendMessage(peer, "", "", bytesOf(text)).status;
}

Result<std::string> MessageRouter::SendTextMessageWithID(const std::string& peer,
                                                         const std::string& id,
                                                         const std::string& text) {
  return idOrError(sendMessage(peer, id, "", bytesOf(text)));
}

Result<std::string> MessageRouter::SendFormattedMessage(
    const std::string& peer, const std::string& id, const std::string& text,
    const std::vector<frame::TextEntity>& entities) {
  return idOrError(sendMessageOpts(peer, id, "", "", bytesOf(text), entities));
}

Result<std::string> MessageRouter::SendMessageEdit(const std::string& peer,
                                                   const std::string& editedID,
                                                   const std::string& text) {
  return SendFormattedEdit(peer, editedID, text, {});
}

Result<std::string> MessageRouter::SendFormattedEdit(
    const std::string& peer, const std::string& editedID, const std::string& text,
    const std::vector<frame::TextEntity>& entities) {
  frame::MessageEditEvent edit;
  edit.MessageID = editedID;
  edit.Text = text;
  edit.Entities = entities;
  auto body = eventBody("edit", edit);
  if (!body.ok()) return body.error();
  return idOrError(sendMessage(peer, "", "edit", bytesOf(*body)));
}

Result<std::string> MessageRouter::SendReaction(const std::string& peer,
                                                const std::string& messageID,
                                                const std::string& emoji, bool remove,
                                                bool peerMessage) {
  frame::MessageReactionEvent reaction{messageID, emoji, remove, peerMessage};
  auto body = eventBody("reaction", reaction);
  if (!body.ok()) return body.error();
  return idOrError(sendMessage(peer, "", "reaction", bytesOf(*body)));
}

Status MessageRouter::SendToRoom(const std::string& roomID, const std::string& text) {
  frame::MessageHeader h;
  h.MessageID = newRoomMessageID(env_.clock.unixNanos());
  h.SenderID = env_.selfID();
  h.Timestamp = env_.clock.unixNanos() / 1'000'000;
  h.TargetID = roomID;
  auto payload = buildPayload(h, bytesOf(text));
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameRoomMessage;
  f->SetPriority(4);
  f->StreamID = 1;
  f->Payload = frame::PayloadBytes::own(std::move(*payload));
  return env_.send(std::move(f));
}

Result<std::string> MessageRouter::SendReceipt(const std::string& target,
                                               const std::string& messageID,
                                               const std::string& status) {
  if (status != "delivered" && status != "read" && status != "played") {
    return errors::make(fmt::format("unknown receipt status {}", logger::quoted(status)));
  }
  auto receipt = frame::encodeJson(frame::MessageReceiptEvent{messageID, status});
  if (!receipt.ok()) return receipt.error();
  const std::string body = fmt::format("{{\"receipt\":{}}}", *receipt);
  auto out = sendMessageOpts(target, "", "receipt", status,
                             {reinterpret_cast<const uint8_t*>(body.data()), body.size()}, {});
  if (!out.status.ok()) return out.status;
  return out.id;
}

}  // namespace kandro::client
