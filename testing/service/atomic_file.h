// Whole-file replacement for the local server's files.
#pragma once

#include <string>

namespace kandro::testing {

// Writes `text` to `path` through "<path>.tmp" (mode 0600, flushed to disk)
// renamed over `path`, so a crash leaves the old or the new file whole.
// Returns "" or what failed.
std::string writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace kandro::testing
