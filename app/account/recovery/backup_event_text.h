// The message the recovery-phrase screens show in red for the last
// key-backup event of the encryption status, or none for events that need
// no message (progress and success). Event names are compared exactly.
//
// Thread safety: any thread (a pure function over the app-language bundle).
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kandro::account {

std::optional<QString> backupEventText(const std::optional<QString>& event, int64_t retryAfter);

}  // namespace kandro::account
