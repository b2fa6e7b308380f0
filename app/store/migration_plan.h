// `ChatMigrationPlan`: the eighteen schema versions and the seventeen
// lightweight stages between them, and the walk that brings a store file to
// the current version.
//
// A lightweight stage runs no code of its own: it is derived from the two
// versions' declarations. It creates the tables of the models the target
// version adds, appends the columns the target copies append (with their
// declared default, else empty) and builds the indexes the target declares.
// Rows keep their `id`s, so the references between models stay valid.
//
// Thread safety: the plan is immutable and may be read from any thread;
// `migrateStore` uses the caller's database on the caller's thread.
#pragma once

#include <vector>

#include "app/store/schema_history.h"

namespace kandro::store {

struct MigrationStage {
  const SchemaVersion* fromVersion;
  const SchemaVersion* toVersion;
};

struct ChatMigrationPlan {
  // `ChatSchemaV1` to `ChatSchemaV18`, oldest first.
  static const std::vector<const SchemaVersion*>& schemas();
  // Seventeen stages; the k-th goes from version k to version k+1.
  static const std::vector<MigrationStage>& stages();
};

// Runs one stage inside the caller's transaction and records the target
// version.
Status runStage(Database& db, const MigrationStage& stage);

// Brings the store in `db` to the current version in one transaction: a store
// that holds nothing yet is created at the current version with no stage;
// otherwise the stages from the store's version on run in order. Returns the
// version the store was at (0 for a new store). On any failure (a newer or
// unknown store, a failed stage) the transaction is rolled back and the store
// keeps what it held.
Result<int> migrateStore(Database& db);

}  // namespace kandro::store
