// The contacts' kept folder: one "<user>.json" per user with the user's
// block list and hide-activity setting, rewritten whole after each change.
// The contact records themselves are not kept: each device hands its book
// over again after it connects.
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/atomic_file.h"
#include "testing/service/contacts_routes.h"
#include "testing/service/kept_folder.h"
#include "testing/service/safe_file_name.h"

namespace kandro::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string ContactsRoutes::keepIn(const std::string& folder) {
  std::string why = readKeptFolder(
      folder, kandro::json::kDefaultLimits, [this](const fs::path& file, const json& j) {
        const json user = j.is_object() ? j.value("user", json()) : json();
        const json blocked = j.is_object() ? j.value("blocked", json()) : json();
        if (!user.is_string() || user.get<std::string>().empty() ||
            safeFileName(user.get<std::string>()) + ".json" != file.filename().string() ||
            !blocked.is_array()) {
          return std::string("not a block list of this service");
        }
        Book& book = books_[user.get<std::string>()];
        for (const json& who : blocked) {
          if (who.is_string() && !who.get<std::string>().empty()) {
            book.blocked.insert(who.get<std::string>());
          }
        }
        const json hide = j.value("hide_activity", json(false));
        book.hideActivity = hide.is_boolean() && hide.get<bool>();
        return std::string();
      });
  if (why.empty()) folder_ = folder;
  return why;
}

void ContactsRoutes::save(const std::string& user) const {
  auto it = books_.find(user);
  if (folder_.empty() || it == books_.end()) return;
  const json j = {
      {"user", user}, {"blocked", it->second.blocked}, {"hide_activity", it->second.hideActivity}};
  const std::string path = (fs::path(folder_) / (safeFileName(user) + ".json")).string();
  if (std::string why = writeFileAtomically(path, j.dump()); !why.empty()) {
    // Kept in memory; the next change writes it again.
    std::cerr << "kandro-test-service: " << why << std::endl;
  }
}

}  // namespace kandro::testing
