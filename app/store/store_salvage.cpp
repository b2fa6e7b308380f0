#include "app/store/store_salvage.h"

#include <limits>

#include "app/store/migration_plan.h"

namespace kandro::store {
namespace {

// A damaged table can fail at every row; past this many gaps the rest of the
// table is given up.
constexpr int kMaxGapsPerTable = 100000;

struct TableCopy {
  Statement read;
  Statement write;
  std::size_t columns = 0;
};

// Whether a read of the table starting at `start` gets a row or its end.
bool readsFrom(TableCopy& t, std::int64_t start) {
  t.read.reset();
  if (!t.read.bind(1, Value(start)).ok()) return false;
  return t.read.step().ok();
}

// The first row key after `failed` from which the table reads again, or no
// value when there is none.
std::optional<std::int64_t> nextReadableStart(TableCopy& t, std::int64_t failed) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t lo = failed;
  std::int64_t step = 1;
  std::int64_t hi = 0;
  for (;;) {
    if (lo > kMax - step) return std::nullopt;
    const std::int64_t candidate = lo + step;
    if (readsFrom(t, candidate)) {
      hi = candidate;
      break;
    }
    lo = candidate;
    step = step > kMax / 2 ? kMax : step * 2;
  }
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (readsFrom(t, mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

Status copyTable(Database& from, Database& to, const EntityInfo& e, bool& incomplete) {
  std::string cols = quoteIdentifier(kRowKeyColumn);
  std::string marks = "?";
  for (const ColumnInfo& c : e.columns) {
    cols += ", " + quoteIdentifier(c.name);
    marks += ", ?";
  }
  const std::string table = quoteIdentifier(e.name);
  TableCopy t;
  auto read = from.prepare("SELECT " + cols + " FROM " + table + " WHERE " +
                           quoteIdentifier(kRowKeyColumn) + " >= ? ORDER BY " +
                           quoteIdentifier(kRowKeyColumn));
  if (!read.ok()) {
    incomplete = true;
    return okStatus();
  }
  auto write = to.prepare("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")");
  if (!write.ok()) return write.error();
  t.read = std::move(*read);
  t.write = std::move(*write);
  t.columns = e.columns.size() + 1;

  std::int64_t next = std::numeric_limits<std::int64_t>::min();
  for (int gaps = 0; gaps <= kMaxGapsPerTable; ++gaps) {
    t.read.reset();
    if (Status s = t.read.bind(1, Value(next)); !s.ok()) return s;
    bool failed = false;
    for (;;) {
      auto row = t.read.step();
      if (!row.ok()) {
        failed = true;
        break;
      }
      if (!*row) break;
      const std::int64_t pk = t.read.columnInt(0);
      t.write.reset();
      bool bound = true;
      for (std::size_t i = 0; i < t.columns && bound; ++i) {
        bound = t.write.bind(static_cast<int>(i + 1), t.read.column(static_cast<int>(i))).ok();
      }
      if (!bound || !t.write.run().ok()) incomplete = true;
      if (pk == std::numeric_limits<std::int64_t>::max()) return okStatus();
      next = pk + 1;
    }
    if (!failed) return okStatus();
    incomplete = true;
    auto resume = nextReadableStart(t, next);
    if (!resume) return okStatus();
    next = *resume;
  }
  return okStatus();
}

}  // namespace

std::optional<std::string> quickCheck(Database& db) {
  auto stmt = db.prepare("PRAGMA quick_check(1)");
  if (!stmt.ok()) return stmt.error().message();
  auto row = stmt->step();
  if (!row.ok()) return row.error().message();
  if (!*row) return std::string("the check gave no answer");
  std::string answer = ValueCodec<std::string>::decode(stmt->column(0));
  if (answer == "ok") return std::nullopt;
  return answer;
}

Result<ReadableCopy> copyReadableStore(Database& source, const StoreShape& shape, int version) {
  ReadableCopy out;
  auto db = Database::open({});
  if (!db.ok()) return db.error();
  out.db = *db;
  const SchemaVersion& schema = chatSchema(version == 0 ? kLatestSchemaVersion : version);
  if (Status s = applySchema(*out.db, schema); !s.ok()) return s;
  if (version != 0) {
    if (Status s = out.db->exec("BEGIN"); !s.ok()) return s;
    for (const EntityInfo* e : schema.entities) {
      if (shape.tables.count(e->name) == 0) continue;
      if (Status s = copyTable(source, *out.db, *e, out.incomplete); !s.ok()) {
        (void)out.db->exec("ROLLBACK");  // the copy is dropped with the error
        return s;
      }
    }
    if (Status s = out.db->exec("COMMIT"); !s.ok()) return s;
  }
  auto migrated = migrateStore(*out.db);
  if (!migrated.ok()) return migrated.error();
  return out;
}

}  // namespace kandro::store
