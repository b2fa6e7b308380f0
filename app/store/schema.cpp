#include "app/store/schema.h"

#include <set>

namespace kandro::store {
namespace {

// A declared default as an SQL literal. Defaults are constants of the code,
// never outside input; texts are still quoted properly.
std::string literal(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  if (const auto* s = std::get_if<std::string>(&v)) {
    std::string out = "'";
    for (char c : *s) {
      if (c == '\'') out += '\'';
      out += c;
    }
    return out + "'";
  }
  return "NULL";
}

std::string columnDefinition(const ColumnInfo& c) {
  std::string def = quoteIdentifier(c.name) + " " + sqlTypeName(c.type);
  if (c.defaultValue) def += " DEFAULT " + literal(*c.defaultValue);
  return def;
}

Result<std::set<std::string>> existingColumns(Database& db, const std::string& table) {
  auto stmt = db.prepare("SELECT name FROM pragma_table_info(?)");
  if (!stmt.ok()) return stmt.error();
  if (Status s = stmt->bind(1, Value(table)); !s.ok()) return s;
  std::set<std::string> names;
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return row.error();
    if (!*row) break;
    names.insert(ValueCodec<std::string>::decode(stmt->column(0)));
  }
  return names;
}

}  // namespace

const char* sqlTypeName(SqlType t) {
  switch (t) {
    case SqlType::Integer:
      return "INTEGER";
    case SqlType::Real:
      return "REAL";
    case SqlType::Text:
      return "TEXT";
    case SqlType::Blob:
      return "BLOB";
  }
  return "BLOB";
}

Result<std::int64_t> recordedVersion(Database& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt.ok()) return stmt.error();
  auto row = stmt->step();
  if (!row.ok()) return row.error();
  return *row ? stmt->columnInt(0) : 0;
}

Status applyEntityLayout(Database& db, const EntityInfo& e) {
  auto existing = existingColumns(db, e.name);
  if (!existing.ok()) return existing.error();
  const std::string table = quoteIdentifier(e.name);
  if (existing->empty()) {
    std::string sql = "CREATE TABLE " + table + " (" + quoteIdentifier(kRowKeyColumn) +
                      " INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const ColumnInfo& c : e.columns) sql += ", " + columnDefinition(c);
    sql += ")";
    if (Status s = db.exec(sql); !s.ok()) return s;
  } else {
    for (const ColumnInfo& c : e.columns) {
      if (existing->count(c.name) != 0) continue;
      if (Status s = db.exec("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(c));
          !s.ok()) {
        return s;
      }
    }
  }
  for (const IndexInfo& idx : e.indexes) {
    std::string cols;
    for (const std::string& c : idx.columns)
      cols += (cols.empty() ? "" : ", ") + quoteIdentifier(c);
    if (Status s = db.exec("CREATE INDEX IF NOT EXISTS " + quoteIdentifier(idx.name) + " ON " +
                           table + " (" + cols + ")");
        !s.ok()) {
      return s;
    }
  }
  return okStatus();
}

std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

Status applySchema(Database& db, const SchemaVersion& schema) {
  auto version = recordedVersion(db);
  if (!version.ok()) return errors::wrap(version.error(), "storage: open");
  if (*version > schema.version) {
    return errors::withCauses(fmt::format("{} (file version {}, app version {})",
                                          ErrNewerStore.message(), *version, schema.version),
                              {ErrNewerStore});
  }
  if (Status s = db.exec("BEGIN IMMEDIATE"); !s.ok()) return s;
  Status result;
  for (const EntityInfo* e : schema.entities) {
    result = applyEntityLayout(db, *e);
    if (!result.ok()) break;
  }
  if (result.ok()) result = db.exec(fmt::format("PRAGMA user_version = {}", schema.version));
  if (!result.ok()) {
    (void)db.exec("ROLLBACK");
    return result;
  }
  return db.exec("COMMIT");
}

}  // namespace kandro::store
