// Relay: the external-protocol relay and the swarm events of one client.
// Sending: single MAVLink packets as frame 59, low-priority broadcasts
// gathered by one batcher per stream into frame 60. Receiving: swarm events
// (48 to 58) and relayed packets (59, 60) go to their listener on a background
// task of their own, with a copy, only while that listener is set.
//
// Thread safety: every operation may be called from any thread; the batcher
// table and each batcher have their own lock, the hooks theirs. Relay lives as
// long as the client that owns it; the client stops the timers and joins the
// tasks that may reach it before it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/relay_types.h"
#include "sdk/client/relay/relay_batcher.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

// What the relay uses of the rest of the client.
struct RelayEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  // The client's timer queue (the batchers' flush timers).
  concurrency::TimerQueue& timers;
  // Queues one frame by its priority.
  std::function<Status(frame::FramePtr)> send;
  // Runs `work` on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
};

class Relay {
 public:
  explicit Relay(RelayEnv env);
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  void AddOnSwarmEvent(std::function<void(const SwarmEvent&)> h);
  void AddOnExternalProtocolEvent(std::function<void(const ExternalProtocolEvent&)> h);
  // One MAVLink packet as frame 59; mode "unicast" needs a target.
  Status SendMavlink(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                     const std::string& mode, const std::string& targetAgentID);
  // Like SendMavlink, except that low-priority broadcast packets are gathered
  // into batch frames (60); a batched or refused packet answers no error.
  Status SendMavlinkBatch(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                          const std::string& mode, const std::string& targetAgentID);
  // Queues what every batcher holds.
  void flushAllBatchers();
  // Close's last batches, written straight to `transport` (null: none) before
  // the send loop stops.
  void flushAllBatchersOnClose(transport::Transport* transport);

  // Registers the swarm events (48 to 58) and relayed packets (59, 60).
  void ownFrames(FrameRoutes& routes);

 private:
  void handOffRelayFrame(const frame::Frame& f);
  void handleSwarmFrame(const frame::Frame& f);
  void handleExternalProtocolFrame(const frame::Frame& f);

  // The environment's operations under the names the relay code uses.
  Status sendPrioritized(frame::FramePtr f) { return env_.send(std::move(f)); }
  void safeGo(std::string name, std::function<void()> work) {
    env_.go(std::move(name), std::move(work));
  }

  RelayEnv env_;
  Hooks& hooks_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  concurrency::TimerQueue& timers_;
  BatcherTable mavlinkBatchers_;
};

}  // namespace kandro::client
