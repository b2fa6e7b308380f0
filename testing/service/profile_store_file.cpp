// The profiles' kept folder: one "<user>.json" per user with everything the
// service knows of the profile (fields, picture, gallery, revisions, the
// deleted mark), rewritten whole after each change.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "internal/json/json_reader.h"
#include "testing/service/atomic_file.h"
#include "testing/service/kept_folder.h"
#include "testing/service/profile_routes.h"
#include "testing/service/safe_file_name.h"

namespace kandro::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string ProfileRoutes::keepIn(const std::string& folder) {
  std::string why = readKeptFolder(
      folder, kandro::json::kLargeDocumentLimits, [this](const fs::path& file, const json& j) {
        const std::string user = j.is_object() ? j.value("user", "") : std::string();
        if (user.empty() || safeFileName(user) + ".json" != file.filename().string()) {
          return std::string("not a profile of this service");
        }
        Profile p;
        p.data = j.value("data", json::object());
        if (!p.data.is_object()) p.data = json::object();
        p.rev = j.value("rev", uint64_t{0});
        p.updatedAt = j.value("updated_at", int64_t{0});
        p.avatar = j.value("avatar", "");
        p.avatarRev = j.value("avatar_rev", uint64_t{0});
        p.deleted = j.value("deleted", false);
        for (const auto& m : j.value("media", json::array())) {
          if (!m.is_object()) continue;
          MediaItem item{m.value("id", ""), m.value("data", "")};
          // Gallery ids are "pm-<n>": the next one made follows the highest
          // kept.
          if (item.id.rfind("pm-", 0) == 0) {
            const uint64_t n = std::strtoull(item.id.c_str() + 3, nullptr, 10);
            nextMediaID_ = std::max<uint64_t>(nextMediaID_, n + 1);
          }
          p.media.push_back(std::move(item));
        }
        profiles_[user] = std::move(p);
        return std::string();
      });
  if (why.empty()) folder_ = folder;
  return why;
}

void ProfileRoutes::save(const std::string& user) const {
  auto it = profiles_.find(user);
  if (folder_.empty() || it == profiles_.end()) return;
  const Profile& p = it->second;
  json media = json::array();
  for (const auto& m : p.media) media.push_back({{"id", m.id}, {"data", m.data}});
  const json j = {{"user", user},       {"data", p.data},
                  {"rev", p.rev},       {"updated_at", p.updatedAt},
                  {"avatar", p.avatar}, {"avatar_rev", p.avatarRev},
                  {"media", media},     {"deleted", p.deleted}};
  const std::string path = (fs::path(folder_) / (safeFileName(user) + ".json")).string();
  if (std::string why = writeFileAtomically(path, j.dump()); !why.empty()) {
    // Kept in memory; the next change writes it again.
    std::cerr << "kandro-test-service: " << why << std::endl;
  }
}

}  // namespace kandro::testing
