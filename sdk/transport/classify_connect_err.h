// A short hint naming the likely cause of a failed connection attempt, for the
// log and the automatic mode's failure summary. It never changes what is
// tried next.
//
// Thread safety: a pure function.
#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace kandro::transport {

// "" for success; otherwise "timeout" (with a note on blocked UDP for the
// "quic" and "h3" modes), "connection refused (port closed/not listening)",
// "network unreachable", "TLS/certificate error" or "error".
std::string classifyConnectErr(std::string_view mode, const Error& err);

}  // namespace kandro::transport
