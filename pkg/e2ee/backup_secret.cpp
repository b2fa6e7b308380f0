#include "pkg/e2ee/backup_secret.h"

#include <nlohmann/json.hpp>

namespace kandro::e2ee {

void to_json(nlohmann::ordered_json& j, const BackupSecret& s) {
  j = {{"key", s.Key}, {"auth", s.Auth}};
}

void from_json(const nlohmann::json& j, BackupSecret& s) {
  j.at("key").get_to(s.Key);
  j.at("auth").get_to(s.Auth);
}

}  // namespace kandro::e2ee
