// The fixed error of a request whose answer did not come in time. Account
// requests and moderation operations return it; callers compare it with
// errors::is.
//
// Thread safety: constants only.
#pragma once

#include "internal/errors/error.h"

namespace kandro::client {

// No answer to a request within its time limit.
KANDRO_SENTINEL inline const Error ErrNoAnswer = errors::sentinel("no answer from the server");

}  // namespace kandro::client
