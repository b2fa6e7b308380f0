// Service addresses per transport mode: each mode has a default port on the
// service, and the automatic mode, the port probes and the Encrypted Client
// Hello network check reach a mode on that port.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/errors/result.h"

namespace kandro::transport {

// The port of `mode` on the service: "ws" 8443, "h2" 8443, "h3" 443,
// "quic" 443, "grpc" 9443. Only these short names have a port; "http2",
// "http3" and any other name answer nothing.
std::optional<int> defaultPort(std::string_view mode);

// `address` with its port replaced by the mode's default port. The host part
// is everything up to the last ':' (the whole address when it has none, or
// when it is a bracketed IPv6 literal without a port). A mode without a
// default port leaves the address unchanged.
std::string AddrForMode(std::string_view address, std::string_view mode);

// `address` with its port replaced by `port`, its host part taken as
// AddrForMode takes it.
std::string replacePort(std::string_view address, int port);

// Splits "host:port" or "[ipv6]:port" into host (brackets removed) and port.
// Fails on a missing port, stray brackets or an unbracketed host holding ':'.
Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address);

}  // namespace kandro::transport
