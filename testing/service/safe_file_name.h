// The name under which the local server keeps something named from the wire
// (a file id, a user name) in one of its folders.
#pragma once

#include <string>

namespace kandro::testing {

// `name` itself when it is a plain name (letters, digits, "-", "_" and ".",
// not starting with ".", at most 128 characters), else "id-" and its
// SHA-256: a name from the wire never names a path of its own.
std::string safeFileName(const std::string& name);

}  // namespace kandro::testing
