// The client's side of the outbox: queuing message frames, retries of refused
// messages, the resend of a new session epoch, and failed-send reports.
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

Status Client::enqueueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  const bool group = header.TargetID.size() >= 2 && header.TargetID.rfind("g-", 0) == 0;
  auto payload = buildPayload(header, body);
  if (!payload.ok()) return payload.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = group ? frame::FrameGroupMessage : frame::FrameData;
  f->SetPriority(4);
  f->StreamID = 1;
  f->Payload = frame::PayloadBytes::own(std::move(*payload));
  return sendPath_.queueMessage(std::move(f), header.MessageID);
}

void Client::retransmit(const OutboxEntry& e) {
  frame::MessageHeader h = e.header;
  h.Retransmit = true;
  if (!enqueueMessage(h, e.body).ok()) outboxRefused(e.header.MessageID);
}

void Client::outboxRefused(const std::string& id) {
  auto refusal = outbox_.refused(id);
  if (!refusal.scheduled) return;
  std::weak_ptr<Client> weak = weak_from_this();
  timers_.schedule(refusal.delay, [weak, id] {
    auto c = weak.lock();
    if (!c) return;
    auto entry = c->outbox_.retryDue(id);
    if (!entry || c->ctx_.done()) return;
    // While disconnected the entry waits for the flush after the reconnect.
    if (!c->transport_ || !c->transport_->IsConnected()) return;
    c->retransmit(*entry);
  });
}

void Client::flushOutbox() {
  outbox_.nextGen();
  auto pending = outbox_.pending();
  if (pending.empty()) return;
  logger_->info("resending messages the server has not acked",
                {log::uinteger("count", pending.size())});
  for (const auto& e : pending) retransmit(*e);
}

void Client::transportSendFailed(std::span<const uint8_t> raw) {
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

std::vector<std::string> Client::PendingMessageIDs() {
  std::vector<std::string> ids;
  for (const auto& e : outbox_.pending()) ids.push_back(e->header.MessageID);
  // Direct messages the key manager holds until they can be sealed.
  if (auto keys = deviceKeys()) {
    for (auto& id : keys->waitingIDs()) ids.push_back(std::move(id));
  }
  return ids;
}

bool Client::InterruptTransport() {
  auto* i = transport::capability<transport::Interrupter>(transport_.get());
  if (!i) return false;
  i->Interrupt();
  return true;
}

concurrency::Signal Client::sessionEpoch() { return epoch_.current(); }

void Client::advanceSessionEpoch() {
  epoch_.advance();
  flushOutbox();
}

}  // namespace kandro::client
