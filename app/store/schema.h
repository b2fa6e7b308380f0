// How the live entities are laid out in the store, and how a store file is
// brought up to that layout.
//
// Each entity is one table named after the entity, with one column per
// attribute (named as the attribute, in declaration order) and the row's
// persistent identity in the integer key column "_pk". A `SchemaVersion` lists
// the entities of one version of the layout (the earlier versions are in
// schema_history.h). `applyEntityLayout` is the lightweight step between two
// versions for one entity: it creates a missing table and its indexes and adds
// missing columns (with the attribute's declared default); columns are only
// ever appended, so a table of an earlier version is a prefix of the later one.
//
// Thread safety: the entity descriptions are immutable after their one-time
// construction and may be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/store/sqlite_db.h"
#include "app/store/value.h"

namespace kandro::store {

class Model;

struct ColumnInfo {
  std::string name;
  SqlType type;
  bool nullable;
  // The schema's declared default: what rows written before the attribute
  // existed read back.
  std::optional<Value> defaultValue;
  std::function<Value(const Model&)> get;
  std::function<void(Model&, const Value&)> set;
};

struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;
};

struct EntityInfo {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::vector<IndexInfo> indexes;
  // Makes an empty object of the entity for a row being read.
  std::function<std::shared_ptr<Model>()> make;
};

struct SchemaVersion {
  int version;
  std::vector<const EntityInfo*> entities;

  // The version identifier "n.0.0".
  std::string identifier() const { return std::to_string(version) + ".0.0"; }
};

// The key column that holds a row's persistent identity.
inline constexpr const char* kRowKeyColumn = "_pk";

// The declared column type for `t` ("INTEGER", "REAL", "TEXT", "BLOB").
const char* sqlTypeName(SqlType t);

// `name` quoted as an SQL identifier.
std::string quoteIdentifier(const std::string& name);

// The layout version recorded in the file (SQLite's user_version); 0 for a
// file that records none, such as a new one.
Result<std::int64_t> recordedVersion(Database& db);

// Creates `e`'s table when missing, appends its missing columns and creates
// its indexes. Runs inside the caller's transaction, if any.
Status applyEntityLayout(Database& db, const EntityInfo& e);

// Brings the open database to `schema` in one transaction and records its
// version. Fails with `ErrNewerStore` when the file carries a later version
// number. Used for stores that start empty; files on disk go through the
// migration plan (migration_plan.h).
Status applySchema(Database& db, const SchemaVersion& schema);

KANDRO_SENTINEL inline const Error ErrNewerStore =
    errors::sentinel("storage: the store was written by a newer version of the app");

}  // namespace kandro::store
