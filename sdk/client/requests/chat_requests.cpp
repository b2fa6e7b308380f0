// The small requests of a 1:1 chat: receipts (a message of kind "receipt"
// through the router and the outbox) and the single frames for typing and
// activity, presence queries, deletes and clears (straight to a send queue,
// without outbox or retry).
#include <fmt/format.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace {

constexpr uint8_t kNormalPriority = 4, kLowPriority = 8;

}  // namespace

Result<std::string> Client::SendReceipt(const std::string& target, const std::string& messageID,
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

namespace {

template <typename Record>
Status sendRecord(Client& c, frame::FrameType type, uint8_t priority, const Record& record) {
  auto json = frame::encodeJson(record);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->SetPriority(priority);
  f->Payload = frame::PayloadBytes::copyOf(*json);
  return c.sendPrioritized(std::move(f));
}

}  // namespace

Status Client::SendDirectActivity(const std::string& peer, bool typing,
                                  const std::string& activity) {
  frame::TypingIndicator t;
  t.To = peer;
  t.Typing = typing;
  if (typing && (activity == "audio" || activity == "video")) t.Activity = activity;
  return sendRecord(*this, frame::FrameTyping, kLowPriority, t);
}

Status Client::SendDirectTyping(const std::string& peer, bool typing) {
  return SendDirectActivity(peer, typing, "");
}

Status Client::QueryPresence(const std::string& userID) {
  frame::PresenceStatus p;
  p.Query = userID;
  return sendRecord(*this, frame::FramePresence, kLowPriority, p);
}

Status Client::DeleteMessage(const std::string& peer, const std::string& messageID,
                             const std::string& scope) {
  return DeleteMediaMessage(peer, messageID, scope, "");
}

Status Client::DeleteMediaMessage(const std::string& peer, const std::string& messageID,
                                  const std::string& scope, const std::string& mediaType) {
  frame::MessageDeletePayload d{messageID, peer, scope, mediaType};
  return sendRecord(*this, frame::FrameDeleteMessage, kNormalPriority, d);
}

Status Client::ClearChat(const std::string& peer, const std::string& scope) {
  frame::ChatClearPayload c{peer, scope};
  return sendRecord(*this, frame::FrameClearChat, kNormalPriority, c);
}

}  // namespace kandro::client
