#include "app/store/migration_plan.h"

#include "app/store/store_shape.h"

namespace kandro::store {
namespace {

Status setRecordedVersion(Database& db, int version) {
  return db.exec(fmt::format("PRAGMA user_version = {}", version));
}

// Creates what the current version lists and the store still lacks (a table
// a recorded version left out, an index of our own added since).
Status completeCurrentLayout(Database& db) {
  const SchemaVersion& current = chatSchema(kLatestSchemaVersion);
  for (const EntityInfo* e : current.entities) {
    if (Status s = applyEntityLayout(db, *e); !s.ok()) return s;
  }
  return setRecordedVersion(db, current.version);
}

Result<int> migrateInTransaction(Database& db) {
  auto shape = readStoreShape(db);
  if (!shape.ok()) return shape.error();
  auto version = matchStoreVersion(*shape);
  if (!version.ok()) return version.error();
  for (const MigrationStage& stage : ChatMigrationPlan::stages()) {
    if (*version == 0 || stage.fromVersion->version < *version) continue;
    if (Status s = runStage(db, stage); !s.ok()) return s;
  }
  if (Status s = completeCurrentLayout(db); !s.ok()) return s;
  return *version;
}

}  // namespace

const std::vector<const SchemaVersion*>& ChatMigrationPlan::schemas() {
  static const std::vector<const SchemaVersion*> all = [] {
    std::vector<const SchemaVersion*> v;
    for (int n = kFirstSchemaVersion; n <= kLatestSchemaVersion; ++n) v.push_back(&chatSchema(n));
    return v;
  }();
  return all;
}

const std::vector<MigrationStage>& ChatMigrationPlan::stages() {
  static const std::vector<MigrationStage> all = [] {
    std::vector<MigrationStage> v;
    const auto& s = schemas();
    for (std::size_t k = 0; k + 1 < s.size(); ++k) v.push_back({s[k], s[k + 1]});
    return v;
  }();
  return all;
}

Status runStage(Database& db, const MigrationStage& stage) {
  for (const EntityInfo* e : stage.toVersion->entities) {
    if (Status s = applyEntityLayout(db, *e); !s.ok()) {
      return errors::wrapf(s, "storage: migrate {} to {}", stage.fromVersion->identifier(),
                           stage.toVersion->identifier());
    }
  }
  return setRecordedVersion(db, stage.toVersion->version);
}

Result<int> migrateStore(Database& db) {
  if (Status s = db.exec("BEGIN IMMEDIATE"); !s.ok()) return s;
  Result<int> result = migrateInTransaction(db);
  if (!result.ok()) {
    (void)db.exec("ROLLBACK");
    return result;
  }
  if (Status s = db.exec("COMMIT"); !s.ok()) {
    (void)db.exec("ROLLBACK");
    return s;
  }
  return result;
}

}  // namespace kandro::store
