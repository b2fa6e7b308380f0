// Recognising which schema version a store file is at.
//
// A store records its version in SQLite's user_version, and its shape is the
// set of its tables with their columns (names and declared types, in order)
// and whether the message table carries the (`chatId`, `timestamp`) index.
// A recorded version is trusted only when the shape agrees with it: every
// table must belong to that version and hold exactly its columns (a table the
// version lists may be missing; the next stage creates it). A file that
// records no version but holds tables is matched against the shapes of all
// eighteen versions, which differ pairwise (14 and 15 by the index alone).
//
// Thread safety: stateless functions; the database is the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/store/schema_history.h"

namespace kandro::store {

struct StoreShape {
  std::int64_t recordedVersion = 0;
  // Table name -> (column name, declared type) in column order, without the
  // row key column. SQLite's own tables are left out.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables;
  bool messageTimeIndex = false;
};

// The store matches none of the eighteen versions: another program's file, a
// damaged one, or one written by a later release that recorded no version.
KANDRO_SENTINEL inline const Error ErrUnknownStoreLayout =
    errors::sentinel("storage: the store matches no known version");

Result<StoreShape> readStoreShape(Database& db);

// The store's version, 1 to 18, or 0 for a store that holds nothing yet.
// Fails with `ErrNewerStore` or `ErrUnknownStoreLayout`.
Result<int> matchStoreVersion(const StoreShape& shape);

}  // namespace kandro::store
