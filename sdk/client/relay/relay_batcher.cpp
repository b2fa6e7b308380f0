#include "sdk/client/relay/relay_batcher.h"

#include "pkg/frame/frame_types.h"
#include "pkg/mavlink/batch_records.h"
#include "pkg/mavlink/mavlink.h"

namespace kandro::client {

namespace log = kandro::logger;

Result<frame::FramePtr> newRelayFrame(frame::FrameType type,
                                      const mavlink::ExternalProtocolEnvelopeHeader& header,
                                      std::span<const uint8_t> body, mavlink::Priority priority,
                                      bool v2, uint32_t streamID) {
  auto json = frame::encodeJson(header);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = priority;
  f->Ext = v2 ? 1 : 0;
  f->StreamID = streamID;
  f->Payload = frame::PayloadBytes::own(mavlink::buildEnvelope(*json, body));
  return f;
}

Batcher::Batcher(BatcherEnv env, ExternalProtocolOptions opts)
    : env_(std::move(env)), opts_(std::move(opts)) {}

mavlink::ExternalProtocolEnvelopeHeader Batcher::header() const {
  // Batched and single packets of a batcher carry no mode and no target.
  return {opts_.ProtocolID, opts_.SwarmID, opts_.AgentID, "", "", nowMillis()};
}

void Batcher::Add(std::span<const uint8_t> packet) {
  std::lock_guard lk(mu_);
  const bool v1 = !packet.empty() && packet[0] == mavlink::kMagicV1;
  const bool v2 = mavlink::isV2(packet);
  if (packet.size() < 7 || (!v1 && !v2) || (v2 && packet.size() < mavlink::kMinHeaderV2)) {
    env_.log->warn("batch: not a valid mavlink packet", {log::uinteger("raw_len", packet.size())});
    return;
  }
  if (packet.size() > kMaxBatchedPacket) {
    env_.log->warn("batch: packet too large for batching", {log::uinteger("len", packet.size())});
    // What waited goes first, so the stream keeps its order.
    sendBatch(env_.send);
    (void)sendSingle(packet);
    return;
  }
  mavlink::appendBatchRecord(pending_, packet);
  const auto now = env_.clock->now();
  if (!lastFlushTime_ || now - *lastFlushTime_ >= maxBatchDuration ||
      pending_.size() > kMaxPendingBytes) {
    sendBatch(env_.send);
    return;
  }
  armTimer();
}

void Batcher::armTimer() {
  if (timerArmed_ || !env_.schedule) return;
  timerArmed_ = true;
  const auto wait = *lastFlushTime_ + maxBatchDuration - env_.clock->now();
  env_.schedule(wait, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->onTimer();
  });
}

void Batcher::onTimer() {
  std::lock_guard lk(mu_);
  timerArmed_ = false;
  if (pending_.empty()) return;
  // A batch that went out meanwhile restarted the 20 ms; wait for the rest.
  if (lastFlushTime_ && env_.clock->now() - *lastFlushTime_ < maxBatchDuration) {
    armTimer();
    return;
  }
  sendBatch(env_.send);
}

void Batcher::flushAll() { flushAll(env_.send); }

void Batcher::flushAll(const RelaySink& sink) {
  std::lock_guard lk(mu_);
  if (!pending_.empty()) sendBatch(sink);
}

Status Batcher::sendSingle(std::span<const uint8_t> packet) const {
  auto h = mavlink::ParseMAVHeader(packet);
  if (!h) return ErrInvalidMavlinkSingle;
  auto f = newRelayFrame(frame::FrameExternalProtocol, header(), packet,
                         opts_.priorityOf(h->MessageID), mavlink::isV2(packet), opts_.StreamID);
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

void Batcher::sendBatch(const RelaySink& sink) {
  if (pending_.empty()) return;
  std::optional<mavlink::Priority> priority;
  bool v2 = false;
  for (auto packet : mavlink::splitBatchRaw(pending_)) {
    auto h = mavlink::ParseMAVHeader(packet);
    if (!h) continue;
    const auto p = opts_.priorityOf(h->MessageID);
    if (!priority || p < *priority) priority = p;
    v2 = v2 || mavlink::isV2(packet);
  }
  auto f = newRelayFrame(frame::FrameExternalProtocolBatch, header(), pending_,
                         priority.value_or(opts_.DefaultPriority), v2, opts_.StreamID);
  // Whatever happens below, these records are gone: a refused batch is not
  // retried.
  pending_.clear();
  if (!f.ok()) {
    env_.log->warn("batch: failed to marshal header", {log::err(f.error())});
    return;
  }
  lastFlushTime_ = env_.clock->now();
  if (Status s = sink(std::move(*f)); !s.ok()) {
    env_.log->warn("batch send failed", {log::err(s)});
  }
}

std::shared_ptr<Batcher> BatcherTable::loadOrStore(
    const ExternalProtocolOptions& opts, const std::function<std::shared_ptr<Batcher>()>& make) {
  std::lock_guard lk(mu_);
  auto& slot = batchers_[Key{opts.ProtocolID, opts.SwarmID, opts.AgentID, opts.StreamID}];
  if (!slot) slot = make();
  return slot;
}

std::vector<std::shared_ptr<Batcher>> BatcherTable::all() const {
  std::lock_guard lk(mu_);
  std::vector<std::shared_ptr<Batcher>> out;
  out.reserve(batchers_.size());
  for (const auto& [key, b] : batchers_) out.push_back(b);
  return out;
}

}  // namespace kandro::client
