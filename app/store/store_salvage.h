// The integrity check of a store file and the copy of what can still be read
// from one that must not be written.
//
// `quickCheck` runs SQLite's quick check (page structure, record formats,
// row counts of indexes; not the index contents), which reads every page once
// and is fast at the sizes a chat history reaches. `copyReadableStore` reads a
// store, table by table in row order, into a new in-memory store: when a part
// of a table cannot be read, it finds the next row from which reading works
// again and goes on from there, so one damaged page costs only the rows on it.
// The copy is then brought to the current version with the migration plan.
//
// Thread safety: stateless functions; the databases are the caller's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/store/sqlite_db.h"
#include "app/store/store_shape.h"

namespace kandro::store {

// No value when the store passes; otherwise the first problem found.
std::optional<std::string> quickCheck(Database& db);

struct ReadableCopy {
  std::shared_ptr<Database> db;
  // Some rows could not be read and are not in the copy.
  bool incomplete = false;
};

// `source` holds the tables of `shape`, which is at schema version `version`
// (0 for a store that holds nothing). Fails only when the in-memory store
// cannot be made.
Result<ReadableCopy> copyReadableStore(Database& source, const StoreShape& shape, int version);

}  // namespace kandro::store
