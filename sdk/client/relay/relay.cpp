// The relay's environment and which incoming frames it takes.
#include "sdk/client/relay/relay.h"

#include "pkg/frame/frame_types.h"

namespace kandro::client {

Relay::Relay(RelayEnv env)
    : env_(std::move(env)),
      hooks_(env_.hooks),
      logger_(env_.logger),
      clock_(env_.clock),
      timers_(env_.timers) {}

void Relay::ownFrames(FrameRoutes& routes) {
  auto handOff = [this](const frame::Frame& f) { handOffRelayFrame(f); };
  routes.ownRange("relay", frame::FrameSwarmEventFirst, frame::FrameSwarmEventLast, handOff);
  routes.own("relay", {frame::FrameExternalProtocol, frame::FrameExternalProtocolBatch}, handOff);
}

}  // namespace kandro::client
