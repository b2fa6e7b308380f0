// The messages' way out: the outbox, their frames on the send queues, retries
// of refused messages, the resend of a new session, and failed-send reports.
#include "sdk/client/sendpath/message_delivery.h"

#include "internal/ids/group_id.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"

namespace kandro::client {

namespace log = kandro::logger;

MessageDelivery::MessageDelivery(MessageDeliveryEnv env) : env_(std::move(env)) {}

Status MessageDelivery::send(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  if (Status s = outbox_.add(header, body); !s.ok()) return s;
  // A full queue leaves the message in the outbox, which resends it later.
  if (!enqueueMessage(header, body).ok()) outboxRefused(header.MessageID);
  return okStatus();
}

Status MessageDelivery::enqueueMessage(const frame::MessageHeader& header,
                                       std::span<const uint8_t> body) {
  const bool group = ids::isGroupId(header.TargetID);
  auto payload = buildPayload(header, body);
  if (!payload.ok()) return payload.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = group ? frame::FrameGroupMessage : frame::FrameData;
  f->SetPriority(4);
  f->StreamID = 1;
  f->Payload = frame::PayloadBytes::own(std::move(*payload));
  return env_.sendPath.queueMessage(std::move(f), header.MessageID);
}

void MessageDelivery::retransmit(const OutboxEntry& e) {
  frame::MessageHeader h = e.header;
  h.Retransmit = true;
  if (!enqueueMessage(h, e.body).ok()) outboxRefused(e.header.MessageID);
}

void MessageDelivery::outboxRefused(const std::string& id) {
  auto refusal = outbox_.refused(id);
  if (!refusal.scheduled) return;
  // The client stops its timer queue before this part goes.
  env_.timers.schedule(refusal.delay, [this, id] {
    auto entry = outbox_.retryDue(id);
    if (!entry || env_.ctx.done()) return;
    // While disconnected the entry waits for the flush after the reconnect.
    if (!env_.connected()) return;
    retransmit(*entry);
  });
}

void MessageDelivery::flushOutbox() {
  outbox_.nextGen();
  auto pending = outbox_.pending();
  if (pending.empty()) return;
  env_.logger->info("resending messages the server has not acked",
                    {log::uinteger("count", pending.size())});
  for (const auto& e : pending) retransmit(*e);
}

void MessageDelivery::transportSendFailed(std::span<const uint8_t> raw) {
  std::vector<uint8_t> copy(raw.begin(), raw.end());
  auto f = frame::Decode(copy);
  if (!f.ok()) return;
  if ((*f)->Type == frame::FrameData) {
    auto parsed = ParseMessage(**f);
    if (parsed.ok() && !parsed->Header.MessageID.empty()) outboxRefused(parsed->Header.MessageID);
  } else if ((*f)->Type == frame::FrameGroupMessage) {
    // A group message's header is the part in front of the first 0x1E, as
    // for direct messages.
    frame::Frame asData = frame::Frame{};
    asData.Type = frame::FrameData;
    asData.Payload = frame::PayloadBytes::view((*f)->Payload.bytes());
    auto parsed = ParseMessage(asData);
    if (parsed.ok() && !parsed->Header.MessageID.empty()) outboxRefused(parsed->Header.MessageID);
  }
}

std::vector<std::string> MessageDelivery::pendingIDs() const {
  std::vector<std::string> ids;
  for (const auto& e : outbox_.pending()) ids.push_back(e->header.MessageID);
  return ids;
}

}  // namespace kandro::client
