#include "app/store/store_shape.h"

#include <algorithm>
#include <cctype>

namespace kandro::store {
namespace {

constexpr std::string_view kMessageEntity = "KandroChatMessage";

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

Result<std::vector<std::string>> tableNames(Database& db) {
  auto stmt = db.prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
      "ESCAPE '\\' ORDER BY name");
  if (!stmt.ok()) return stmt.error();
  std::vector<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.error();
    if (!*row) return names;
    names.push_back(ValueCodec<std::string>::decode(stmt->column(0)));
  }
}

Result<std::vector<std::pair<std::string, std::string>>> tableColumns(Database& db,
                                                                      const std::string& table) {
  auto stmt = db.prepare("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
  if (!stmt.ok()) return stmt.error();
  if (Status s = stmt->bind(1, Value(table)); !s.ok()) return s;
  std::vector<std::pair<std::string, std::string>> columns;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.error();
    if (!*row) return columns;
    std::string name = ValueCodec<std::string>::decode(stmt->column(0));
    if (name == kRowKeyColumn) continue;
    columns.emplace_back(std::move(name), upper(ValueCodec<std::string>::decode(stmt->column(1))));
  }
}

// Whether some index of the message table covers exactly (chatId, timestamp).
Result<bool> hasMessageTimeIndex(Database& db) {
  auto stmt = db.prepare(
      "SELECT il.name, ii.name FROM pragma_index_list(?) AS il, pragma_index_info(il.name) AS ii "
      "ORDER BY il.name, ii.seqno");
  if (!stmt.ok()) return stmt.error();
  if (Status s = stmt->bind(1, Value(std::string(kMessageEntity))); !s.ok()) return s;
  std::map<std::string, std::vector<std::string>> indexes;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    indexes[ValueCodec<std::string>::decode(stmt->column(0))].push_back(
        ValueCodec<std::string>::decode(stmt->column(1)));
  }
  const std::vector<std::string> wanted{"chatId", "timestamp"};
  return std::any_of(indexes.begin(), indexes.end(),
                     [&](const auto& idx) { return idx.second == wanted; });
}

bool tableMatches(const std::vector<std::pair<std::string, std::string>>& columns,
                  const EntityInfo& e) {
  if (columns.size() != e.columns.size()) return false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].first != e.columns[i].name) return false;
    if (columns[i].second != sqlTypeName(e.columns[i].type)) return false;
  }
  return true;
}

const EntityInfo* entityNamed(const SchemaVersion& v, const std::string& name) {
  for (const EntityInfo* e : v.entities) {
    if (e->name == name) return e;
  }
  return nullptr;
}

bool declaresMessageTimeIndex(const SchemaVersion& v) {
  const EntityInfo* m = entityNamed(v, std::string(kMessageEntity));
  if (m == nullptr) return false;
  return std::any_of(m->indexes.begin(), m->indexes.end(), [](const IndexInfo& i) {
    return i.columns == std::vector<std::string>{"chatId", "timestamp"};
  });
}

// Every table of the file belongs to `v` with exactly its columns.
bool tablesBelongTo(const StoreShape& shape, const SchemaVersion& v) {
  for (const auto& [name, columns] : shape.tables) {
    const EntityInfo* e = entityNamed(v, name);
    if (e == nullptr || !tableMatches(columns, *e)) return false;
  }
  return true;
}

// The file holds all of `v`'s tables and nothing else, the index included.
bool matchesWhole(const StoreShape& shape, const SchemaVersion& v) {
  return shape.tables.size() == v.entities.size() && tablesBelongTo(shape, v) &&
         shape.messageTimeIndex == declaresMessageTimeIndex(v);
}

}  // namespace

Result<StoreShape> readStoreShape(Database& db) {
  StoreShape shape;
  auto version = recordedVersion(db);
  if (!version.ok()) return version.error();
  shape.recordedVersion = *version;
  auto names = tableNames(db);
  if (!names.ok()) return names.error();
  for (const std::string& name : *names) {
    auto columns = tableColumns(db, name);
    if (!columns.ok()) return columns.error();
    shape.tables.emplace(name, std::move(*columns));
  }
  if (shape.tables.count(std::string(kMessageEntity)) != 0) {
    auto index = hasMessageTimeIndex(db);
    if (!index.ok()) return index.error();
    shape.messageTimeIndex = *index;
  }
  return shape;
}

Result<int> matchStoreVersion(const StoreShape& shape) {
  const std::int64_t recorded = shape.recordedVersion;
  if (recorded > kLatestSchemaVersion) {
    return errors::withCauses(fmt::format("{} (file version {}, app version {})",
                                          ErrNewerStore.message(), recorded, kLatestSchemaVersion),
                              {ErrNewerStore});
  }
  if (recorded >= kFirstSchemaVersion) {
    const int v = static_cast<int>(recorded);
    if (tablesBelongTo(shape, chatSchema(v))) return v;
  } else if (recorded == 0) {
    if (shape.tables.empty()) return 0;
    for (int v = kFirstSchemaVersion; v <= kLatestSchemaVersion; ++v) {
      if (matchesWhole(shape, chatSchema(v))) return v;
    }
  }
  return errors::withCauses(
      fmt::format("{} (recorded version {})", ErrUnknownStoreLayout.message(), recorded),
      {ErrUnknownStoreLayout});
}

}  // namespace kandro::store
