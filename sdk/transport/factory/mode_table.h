// The named transport modes and the fields of `Options` that each one's
// constructor receives. A constructor is handed a fresh record holding only
// its own fields, all others zero; `Mode` is never handed over.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <optional>
#include <string_view>

#include "sdk/transport/options.h"

namespace kandro::transport {

// True for "" and "auto", the automatic mode (exact, case-sensitive).
bool isAutoMode(std::string_view mode);

// For a named mode ("ws", "quic", "grpc", "h2", "http2", "h3", "http3"), the
// record its constructor receives; nothing for the automatic mode and for
// unknown names. Names are compared exactly: "WS" is unknown.
std::optional<Options> constructorOptions(const Options& opts);

}  // namespace kandro::transport
