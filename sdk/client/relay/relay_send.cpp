// Sending relayed external-protocol packets: single packets as frame 59,
// low-priority broadcasts gathered by the batchers into frame 60, and the
// flushes of every batcher (on request and at close).
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "pkg/mavlink/mavlink.h"
#include "sdk/client/relay/relay.h"

namespace kandro::client {

namespace {

// A packet the send path would put on its low queue, its priority being the
// frame's flags.
bool isLow(mavlink::Priority p) { return frame::laneOf(p) == frame::PriorityLane::Low; }

}  // namespace

Status Relay::SendMavlink(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                          const std::string& mode, const std::string& targetAgentID) {
  auto h = mavlink::ParseMAVHeader(packet);
  if (!h) return ErrInvalidMavlinkHeader;
  if (mode == mavlink::kModeUnicast && targetAgentID.empty()) return ErrUnicastWithoutTarget;
  mavlink::ExternalProtocolEnvelopeHeader header{opts.ProtocolID, opts.SwarmID,
                                                 opts.AgentID,    mode,
                                                 targetAgentID,   clock_.unixNanos() / 1'000'000};
  auto f = newRelayFrame(frame::FrameExternalProtocol, header, packet,
                         opts.priorityOf(h->MessageID), mavlink::isV2(packet), opts.StreamID);
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Status Relay::SendMavlinkBatch(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                               const std::string& mode, const std::string& targetAgentID) {
  if (mode != mavlink::kModeBroadcast || !targetAgentID.empty()) {
    return SendMavlink(opts, packet, mode, targetAgentID);
  }
  // One batcher per stream (protocol, swarm, agent and stream id), so that
  // every batch carries the header and stream id of its own packets.
  auto b = mavlinkBatchers_.loadOrStore(opts, [&] {
    BatcherEnv env;
    env.send = [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); };
    env.clock = &clock_;
    env.schedule = [this](concurrency::Duration d, std::function<void()> fn) {
      (void)timers_.schedule(d, std::move(fn));
    };
    env.log = logger_;
    return std::make_shared<Batcher>(std::move(env), opts);
  });
  auto h = mavlink::ParseMAVHeader(packet);
  if (!h) return ErrInvalidMavlinkHeader;
  if (isLow(opts.priorityOf(h->MessageID))) {
    b->Add(packet);
  } else {
    (void)b->sendSingle(packet);
  }
  return okStatus();
}

void Relay::flushAllBatchers() {
  for (const auto& b : mavlinkBatchers_.all()) b->flushAll();
}

void Relay::flushAllBatchersOnClose(transport::Transport* transport) {
  // The send loop stops as soon as Close cancels the client, so what is
  // still pending is handed to the transport here, on the closing thread.
  // Without a connection nothing could go out, and a write would only wait
  // for one: the batches are dropped instead.
  if (!transport) return;
  const RelaySink direct = [transport](frame::FramePtr f) -> Status {
    if (!transport->IsConnected()) return errors::make("client closing: not connected");
    return transport->SendFrame(*f);
  };
  for (const auto& b : mavlinkBatchers_.all()) b->flushAll(direct);
}

}  // namespace kandro::client
