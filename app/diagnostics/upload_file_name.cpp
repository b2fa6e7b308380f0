#include "app/diagnostics/upload_file_name.h"

#include <cctype>

namespace kandro::diagnostics {

std::string uploadFileName(std::string_view pathOrName) {
  const auto slash = pathOrName.find_last_of('/');
  const std::string_view name =
      slash == std::string_view::npos ? pathOrName : pathOrName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0) {
    return "file";
  }
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) {
    return "file";
  }
  std::string lowered;
  for (char c : ext) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !std::isalnum(u)) {
      return "file";
    }
    lowered.push_back(static_cast<char>(std::tolower(u)));
  }
  return "file." + lowered;
}

}  // namespace kandro::diagnostics
