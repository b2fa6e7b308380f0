// Message ids made by the SDK.
//
// Thread safety: free functions; callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kandro::client {

// A random version-4 UUID in its 36-character text form.
std::string newMessageID();

// A room message id: "sdk-" and the local time as HHMMSS.mmm, then a random
// suffix ("sdk-150405.000-1a2b3c4d"), so that two messages sent in the same
// millisecond (by this device or another) never share an id.
std::string newRoomMessageID(int64_t unixNanos);

}  // namespace kandro::client
