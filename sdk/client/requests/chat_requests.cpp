// The small requests of a 1:1 chat: the single frames for typing and
// activity, presence queries, deletes and clears (straight to a send queue,
// without outbox or retry).
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace {

constexpr uint8_t kNormalPriority = 4, kLowPriority = 8;

template <typename Record>
Status sendRecord(const std::function<Status(frame::FramePtr)>& send, frame::FrameType type,
                  uint8_t priority, const Record& record) {
  auto json = frame::encodeJson(record);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->SetPriority(priority);
  f->Payload = frame::PayloadBytes::copyOf(*json);
  return send(std::move(f));
}

}  // namespace

Status Requests::SendDirectActivity(const std::string& peer, bool typing,
                                    const std::string& activity) {
  frame::TypingIndicator t;
  t.To = peer;
  t.Typing = typing;
  if (typing && (activity == "audio" || activity == "video")) t.Activity = activity;
  return sendRecord(env_.send, frame::FrameTyping, kLowPriority, t);
}

Status Requests::SendDirectTyping(const std::string& peer, bool typing) {
  return SendDirectActivity(peer, typing, "");
}

Status Requests::QueryPresence(const std::string& userID) {
  frame::PresenceStatus p;
  p.Query = userID;
  return sendRecord(env_.send, frame::FramePresence, kLowPriority, p);
}

Status Requests::DeleteMessage(const std::string& peer, const std::string& messageID,
                               const std::string& scope) {
  return DeleteMediaMessage(peer, messageID, scope, "");
}

Status Requests::DeleteMediaMessage(const std::string& peer, const std::string& messageID,
                                    const std::string& scope, const std::string& mediaType) {
  frame::MessageDeletePayload d{messageID, peer, scope, mediaType};
  return sendRecord(env_.send, frame::FrameDeleteMessage, kNormalPriority, d);
}

Status Requests::ClearChat(const std::string& peer, const std::string& scope) {
  frame::ChatClearPayload c{peer, scope};
  return sendRecord(env_.send, frame::FrameClearChat, kNormalPriority, c);
}

}  // namespace kandro::client
