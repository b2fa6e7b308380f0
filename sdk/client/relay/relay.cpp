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

bool Relay::handleFrame(const frame::Frame& f) {
  if (frame::isSwarmEvent(f.Type) || f.Type == frame::FrameExternalProtocol ||
      f.Type == frame::FrameExternalProtocolBatch) {
    handOffRelayFrame(f);
    return true;
  }
  return false;
}

}  // namespace kandro::client
