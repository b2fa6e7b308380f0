// Process-wide memory of transport modes found blocked on a server address.
//
// The client's transport watcher marks a mode when its transport stayed down
// while another mode was open; for ten minutes the automatic mode then tries
// that mode after all the others. Addresses are taken exactly as configured
// (before any per-mode port replacement).
//
// Thread safety: one process-wide table under one mutex, held for the whole
// of each operation; callable from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"

namespace kandro::transport {

// How long a mark counts.
inline constexpr std::chrono::minutes blockedFor{10};

// Marks `mode` blocked for `address` until `blockedFor` from now, replacing
// any earlier expiry. `clock` gives "now" (tests pass a ManualClock).
void MarkBlocked(std::string_view address, std::string_view mode,
                 const concurrency::Clock& clock = concurrency::Clock::system());

// `order` with the modes still marked for `address` moved to the end; both
// parts keep their relative order. Marks that have expired for `address` are
// removed on the way.
std::vector<std::string> orderAvoidingBlocked(
    std::string_view address, const std::vector<std::string>& order,
    const concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
