// How the live entities are laid out in the store, and how a store file is
// brought up to that layout.
//
// Each entity is one table named after the entity, with one column per
// attribute (named as the attribute, in declaration order) and the row's
// persistent identity in the integer key column "_pk". A `SchemaVersion` lists
// the entities of one version of the layout; `applySchema` is a lightweight
// stage: it creates missing tables and indexes and adds missing columns (with
// the attribute's declared default), and refuses a file that a newer version
// wrote. Older versions can later be described by their own entity tables and
// applied in order.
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
};

// The key column that holds a row's persistent identity.
inline constexpr const char* kRowKeyColumn = "_pk";

// `name` quoted as an SQL identifier.
std::string quoteIdentifier(const std::string& name);

// Brings the open database to `schema` (see above). Fails with
// `ErrNewerStore` when the file carries a later version number.
Status applySchema(Database& db, const SchemaVersion& schema);

inline const Error ErrNewerStore =
    errors::sentinel("storage: the store was written by a newer version of the app");

}  // namespace kandro::store
