// The QUIC side of the Encrypted Client Hello network check: one plain QUIC
// handshake to a target, closed with error code 0 and an empty reason once it
// completed.
//
// Thread safety: both functions may be called from any thread at once.
#pragma once

#include <string>

#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport {

// Dials `target` with `settings` and default QUIC settings, bounded by `ctx`,
// on an io thread of its own.
Status quicHandshake(const concurrency::Context& ctx, const std::string& target,
                     const TlsSettings& settings);

// Installs quicHandshake as the network check's QUIC hook (once per process;
// later calls do nothing). Every QUIC transport calls it when it is made.
void installQuicHandshakeCheck();

}  // namespace kandro::transport
