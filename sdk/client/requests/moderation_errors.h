// Fixed errors of reports and moderation operations. Callers compare them
// with errors::is; the operation's own texts wrap them.
//
// Thread safety: constants only.
#pragma once

#include <chrono>

#include "internal/errors/error.h"

namespace kandro::client {

// How long a moderation operation waits for its reply.
inline constexpr std::chrono::seconds kModerationTimeout{15};

KANDRO_SENTINEL inline const Error ErrReportNoModeration =
    errors::sentinel("report: the server takes no reports");
KANDRO_SENTINEL inline const Error ErrReportNotSealed =
    errors::sentinel("report: the moderation account cannot receive it encrypted");
// Wrapped by "moderation <op> refused: <reason>".
KANDRO_SENTINEL inline const Error ErrModerationRefused = errors::sentinel("moderation refused");

}  // namespace kandro::client
