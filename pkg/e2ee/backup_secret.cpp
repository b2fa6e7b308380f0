#include "pkg/e2ee/backup_secret.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/record_fields.h"

namespace kandro::e2ee {

void to_json(nlohmann::ordered_json& j, const BackupSecret& s) {
  j = {{"key", s.Key}, {"auth", s.Auth}};
}

void from_json(const nlohmann::json& j, BackupSecret& s) { jsonfield::readRecord(j, s); }

}  // namespace kandro::e2ee
