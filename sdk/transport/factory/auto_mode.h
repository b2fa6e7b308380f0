// The automatic transport mode ("" or "auto"): probes which of the service's
// ports answer, orders the modes (reachable first, recently blocked last),
// then creates and connects one transport after another until one is
// connected, and returns that one already connected. After each failed
// connection it asks the Encrypted Client Hello state whether the network
// blocks ECH and, if so, starts over once without it.
//
// Thread safety: keeps no state of its own; runs on the caller's thread (the
// probes run in parallel on threads of their own). It reads the process-wide
// blocked-mode table and may suspend the shared ECHConfig.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "sdk/transport/factory/port_probes.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

class ECHConfig;

// The order in which the automatic mode considers the modes: quic, grpc, ws,
// h3, h2.
const std::vector<std::string>& autoModes();

// What the automatic mode reaches out to. The defaults are the production
// ones; tests replace the ports with their loopback listeners' ports, or the
// transports and the ECH check with fakes.
struct AutoModeHooks {
  // The port of each mode; the attempt and probe addresses use it.
  PortTable ports = defaultPortTable();
  // "now" for the blocked marks and the attempts' elapsed times.
  const concurrency::Clock* clock = &concurrency::Clock::system();
  // The port probes; ProbeModes over `ports` when empty.
  std::function<ProbeResult(const concurrency::Context&, std::string_view address,
                            const std::vector<std::string>& modes)>
      probe;
  // Makes the transport of one named mode; CreateTransport when empty.
  std::function<Result<std::unique_ptr<Transport>>(const Options&)> create;
  // Whether the network blocks ECH for a mode; ECHConfig::NetworkBlocks when
  // empty.
  std::function<bool(ECHConfig*, const concurrency::Context&, std::string_view address,
                     std::string_view mode, bool insecure)>
      networkBlocks;
};

// Runs the automatic mode over `opts` (its `Mode` is ignored): a connected
// transport, or an error naming every attempt in order.
Result<std::unique_ptr<Transport>> createAuto(const Options& opts,
                                              const AutoModeHooks& hooks = AutoModeHooks{});

}  // namespace kandro::transport
