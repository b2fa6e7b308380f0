// The UUID text forms accepted as file ids: 36 characters with hyphens, the
// same after "urn:uuid:" (any letter case) or inside braces, or 32 hex digits.
//
// Thread safety: a free function.
#pragma once

#include <string_view>

#include "internal/errors/error.h"

namespace kandro::client {

// Success for an accepted form; otherwise "invalid UUID length: %d",
// "invalid urn prefix: %q" or "invalid UUID format".
Status parseUUID(std::string_view s);

}  // namespace kandro::client
