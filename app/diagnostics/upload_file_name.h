// The neutral name under which a user's file appears in logs, so that the
// activity log never holds the file's real name.
//
// Thread safety: a pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kandro::diagnostics {

// "file." + the lower-cased extension of `pathOrName` when that extension has 1
// to 8 characters, all ASCII letters or digits; otherwise "file".
std::string uploadFileName(std::string_view pathOrName);

}  // namespace kandro::diagnostics
