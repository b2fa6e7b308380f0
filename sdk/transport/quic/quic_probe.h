// The QUIC port probe: one 1200-byte Initial packet with a version reserved to
// force version negotiation (0x1a2a3a4a); a QUIC server answers it with a
// version negotiation packet, whatever versions it speaks.
//
// Thread safety: free functions; probes may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "internal/concurrency/context.h"

namespace kandro::transport {

// A fresh probe packet: long header with the fixed bit and type Initial (the
// four low bits random), version 0x1a2a3a4a, 8-byte random destination and
// source connection IDs, random filler. Random bytes come from the system's
// cryptographic source.
std::array<uint8_t, 1200> quicVersionProbe();

// True when a version negotiation packet (long header, version 0) comes back
// from `address` ("host:port") before `ctx` ends. The packet is sent at once
// and once more after a third of `sdk.transport.auto_probe_timeout` (1 s).
// Every failure (name resolution, a refused port, the deadline) answers false.
bool probeQUIC(const concurrency::Context& ctx, const std::string& address);

}  // namespace kandro::transport
