// Dialling a QUIC connection: name resolution, the choice of address, a new
// UDP socket per dial, the handshake. Also the QUIC settings of the
// transport's dials, read from the settings registry.
//
// Thread safety: free functions; `dialQUIC` blocks the calling thread (never
// the io thread it is given) and may run on several threads at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport::quic {

// The address to dial out of a resolver answer: IPv4-mapped IPv6 addresses
// count as IPv4; the first IPv4 address, else the first address; nothing for
// an empty answer.
std::optional<boost::asio::ip::address> chooseAddress(
    const std::vector<boost::asio::ip::address>& answer);

// Resolves the host of `address` ("host:port") under `ctx`, dials the chosen
// address from a new UDP socket with `tls` (server name = the host when the
// settings name none) and `cfg`, and waits for the handshake under `ctx`.
// The socket work runs on `io`, whose thread must be running. Errors come
// back unchanged: a name that does not resolve, a refused port, a handshake
// time-out, a CertificateError.
Result<std::shared_ptr<Connection>> dialQUIC(const concurrency::Context& ctx,
                                             boost::asio::io_context& io,
                                             const std::string& address, const TlsSettings& tls,
                                             const ConnConfig& cfg);

// The QUIC settings of one transport dial: handshake time-out `dialTimeout`,
// idle time-out `transport.quic.max_idle_timeout` (2 s), keep-alive
// `config.QUICKeepAlivePeriod` and the four receive windows.
ConnConfig transportConfig(std::chrono::nanoseconds dialTimeout);

// A receive window setting: `noRegistry` when no settings registry is
// installed, else the key's value when positive, else `unset`.
uint64_t windowSetting(std::string_view key, uint64_t noRegistry, uint64_t unset);

}  // namespace kandro::transport::quic
