#include "app/store/stored_path.h"

#include <system_error>

namespace kandro::store {

std::optional<std::filesystem::path> relocatedStoredPath(const std::optional<std::string>& stored,
                                                         std::string_view marker,
                                                         const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  if (!stored || stored->empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(*stored, ec)) return fs::path(*stored);
  const auto pos = stored->rfind(marker);
  if (pos == std::string::npos || base.empty()) return std::nullopt;
  fs::path moved = base / stored->substr(pos + marker.size());
  if (fs::exists(moved, ec)) return moved;
  return std::nullopt;
}

}  // namespace kandro::store
