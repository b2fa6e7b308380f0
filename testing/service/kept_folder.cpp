#include "testing/service/kept_folder.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace kandro::testing {

namespace fs = std::filesystem;

std::string readKeptFolder(
    const std::string& folder, const kandro::json::Limits& limits,
    const std::function<std::string(const fs::path& file, const nlohmann::json& doc)>& take) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot create " + folder + ": " + ec.message();
  ::chmod(folder.c_str(), 0700);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const nlohmann::json doc = kandro::json::parse(text, limits).value_or(nlohmann::json());
    if (std::string why = take(entry.path(), doc); !why.empty()) {
      return entry.path().string() + ": " + why;
    }
  }
  if (ec) return "cannot read " + folder + ": " + ec.message();
  return "";
}

}  // namespace kandro::testing
