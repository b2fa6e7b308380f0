// One plain TLS handshake to an endpoint, without Encrypted Client Hello: the
// probe behind `ECHConfig::NetworkBlocks`. The connection is closed as soon as
// the handshake is over; only the outcome matters.
//
// Thread safety: both checks may run on any thread at once; the QUIC hook is
// guarded by a process-wide mutex and called outside it.
#pragma once

#include <functional>
#include <string>

#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport {

// A TLS handshake over TCP to `target` ("host:port"), bounded by `ctx`.
// Honours ServerName (sent as SNI unless it is an IP literal, and checked
// against the certificate), NextProtos (ALPN), MinVersion and
// InsecureSkipVerify; without the latter the certificate is verified against
// the system trust store. Success when the handshake completed.
Status tlsHandshakeCheck(const concurrency::Context& ctx, const std::string& target,
                         const TlsSettings& settings);

// Makes a QUIC connection to `target` with `settings`, bounded by `ctx`, and
// closes it with error code 0 and an empty reason on success.
using QuicHandshakeCheck = std::function<Status(
    const concurrency::Context& ctx, const std::string& target, const TlsSettings& settings)>;

// Installs the QUIC check (set by the QUIC transport; an empty function
// removes it). Until one is installed every QUIC check fails.
void setQuicHandshakeCheck(QuicHandshakeCheck check);

// Runs the installed QUIC check, or fails when there is none.
Status quicHandshakeCheck(const concurrency::Context& ctx, const std::string& target,
                          const TlsSettings& settings);

}  // namespace kandro::transport
