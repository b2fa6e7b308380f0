// The unread badge count, kept in the app group's settings so that the share
// tool and other desktop pieces can read it.
//
// Thread safety: safe from any thread; writes are serialised by one
// process-wide mutex.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kandro::app {

// Stores max(n, 0). Skipped, silently, when the app group's settings cannot be
// opened. `groupFolder` defaults to appGroupFolder().
void setBadgeCount(int64_t n, const std::optional<QString>& groupFolder = std::nullopt);

}  // namespace kandro::app
