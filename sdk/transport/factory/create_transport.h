// The transport factory: turns one `Options` record into a `Transport`.
//
// A named mode calls its transport's constructor with the fields that
// transport uses (see mode_table.h); the constructor does not connect. Mode
// names are exact and case-sensitive; an unknown name fails with
// ErrUnsupportedTransport.
//
// Thread safety: keeps no state; may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "internal/errors/result.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

// The transport for `opts.Mode`, or the constructor's error as it is.
Result<std::unique_ptr<Transport>> CreateTransport(const Options& opts);

// The short mode name of a transport's kind ("ws", "quic", "grpc", "h2",
// "h3"), or "" for any other kind or none.
std::string ModeOf(Transport* t);

}  // namespace kandro::transport
