// Finding a stored file again after its folders moved.
//
// Message rows keep absolute paths. When the app's data or documents folder
// moves (a new home, a restored backup), the part of a stored path below a
// known folder ("/Media/", "/kandro-downloads/") still names the file under
// the current folder.
//
// Thread safety: a pure function over the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kandro::store {

// The stored path itself when a file exists there; otherwise `base` joined
// with what follows the last `marker` in it, when a file exists there; else
// nothing (also for no path, an empty path or an empty base).
std::optional<std::filesystem::path> relocatedStoredPath(const std::optional<std::string>& stored,
                                                         std::string_view marker,
                                                         const std::filesystem::path& base);

}  // namespace kandro::store
