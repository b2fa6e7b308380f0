// Port probes: which of the service's ports answer at all, asked before the
// automatic mode tries transports one by one.
//
// TCP modes are probed with a TCP connect; "quic" and "h3" with one QUIC
// packet of a reserved version, which a QUIC server answers with a version
// negotiation packet. Modes whose protocol and address agree share one probe;
// all probes of a run run in parallel under one deadline
// (`sdk.transport.auto_probe_timeout`, 1 s).
//
// Thread safety: free functions; any number of runs may go on at once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/context.h"

namespace kandro::transport {

// The port of each mode on the service. Production uses the default ports;
// tests hand the automatic mode a table of their loopback listeners' ports.
using PortTable = std::map<std::string, int, std::less<>>;

// "ws" 8443, "h2" 8443, "h3" 443, "quic" 443, "grpc" 9443.
const PortTable& defaultPortTable();

// `address` with its port replaced by the mode's port in `ports`; unchanged
// for a mode the table does not hold.
std::string addrForModeIn(const PortTable& ports, std::string_view address, std::string_view mode);

// Mode name -> whether its port answered, one entry per mode asked about.
using ProbeResult = std::map<std::string, bool>;

// True when a TCP connection to `address` ("host:port") opens before `ctx`
// ends; the connection is closed at once. Every failure answers false.
bool probeTCP(const concurrency::Context& ctx, const std::string& address);

// Probes `modes` on their default ports of `address`.
ProbeResult ProbeModes(const concurrency::Context& ctx, std::string_view address,
                       const std::vector<std::string>& modes);
// The same with the ports of `ports`.
ProbeResult ProbeModes(const concurrency::Context& ctx, std::string_view address,
                       const std::vector<std::string>& modes, const PortTable& ports);

// ProbeModes over the automatic mode's modes.
ProbeResult ProbeAutoModes(const concurrency::Context& ctx, std::string_view address);

}  // namespace kandro::transport
