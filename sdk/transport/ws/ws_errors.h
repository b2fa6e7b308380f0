// Errors of the WebSocket transport that callers can recognise.
#pragma once

#include "internal/errors/error.h"

namespace kandro::transport {

// No connection came within the write wait (5 s).
KANDRO_SENTINEL inline const Error ErrWsNotConnected = errors::sentinel("ws not connected");
// The transport was closed while the caller waited for queue space.
KANDRO_SENTINEL inline const Error ErrWsClosed = errors::sentinel("ws transport closed");

}  // namespace kandro::transport
