#include "app/store/sqlite_db.h"

#include <algorithm>
#include <cstring>
#include <locale>

namespace kandro::store {
namespace {

Status sqliteError(sqlite3* db, std::string_view what) {
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  return errors::format("storage: {}: {}", what, msg);
}

// Contacts are listed by name in the user's language order. SQLite knows only
// byte order, so the collation uses the C++ locale of the environment, and
// plain byte order when the environment names no usable locale.
int localizedCompare(void*, int la, const void* a, int lb, const void* b) {
  static const std::locale loc = [] {
    try {
      return std::locale("");
    } catch (...) {
      return std::locale::classic();
    }
  }();
  const auto& coll = std::use_facet<std::collate<char>>(loc);
  const char* pa = static_cast<const char*>(a);
  const char* pb = static_cast<const char*>(b);
  int r = coll.compare(pa, pa + la, pb, pb + lb);
  if (r != 0) return r;
  int n = std::memcmp(pa, pb, static_cast<std::size_t>(std::min(la, lb)));
  if (n != 0) return n;
  return la - lb;
}

// `path` as an SQLite URI ("file:" followed by the absolute path, with the
// characters that URIs reserve percent-encoded).
std::string fileUri(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) abs = path;
  std::string out = "file://";
  for (unsigned char c : abs.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

Status Statement::bind(int index, const Value& v) {
  sqlite3_stmt* s = stmt_.get();
  int rc = std::visit(
      [&](const auto& x) -> int {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return sqlite3_bind_null(s, index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return sqlite3_bind_int64(s, index, x);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(s, index, x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return sqlite3_bind_text64(s, index, x.data(), x.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
          // An empty vector has no data pointer; SQLite would bind NULL for it.
          static const std::uint8_t kEmpty = 0;
          return sqlite3_bind_blob64(s, index, x.empty() ? &kEmpty : x.data(), x.size(),
                                     SQLITE_TRANSIENT);
        }
      },
      v);
  if (rc != SQLITE_OK) return sqliteError(db_, "bind");
  return okStatus();
}

void Statement::reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return sqliteError(db_, "step");
}

Status Statement::run() {
  for (;;) {
    Result<bool> r = step();
    if (!r.ok()) return r.error();
    if (!*r) return okStatus();
  }
}

Value Statement::column(int index) const {
  sqlite3_stmt* s = stmt_.get();
  switch (sqlite3_column_type(s, index)) {
    case SQLITE_INTEGER:
      return std::int64_t{sqlite3_column_int64(s, index)};
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, index);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
      return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, index)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, index));
      return Bytes(p, p + sqlite3_column_bytes(s, index));
    }
    default:
      return std::monostate{};
  }
}

Result<std::shared_ptr<Database>> Database::openWith(const std::string& name, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  auto db = std::make_shared<Database>();
  db->db_.reset(raw);
  if (rc != SQLITE_OK) return sqliteError(raw, "open");
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  rc = sqlite3_create_collation(raw, "LOCALIZED", SQLITE_UTF8, nullptr, localizedCompare);
  if (rc != SQLITE_OK) return sqliteError(raw, "open");
  return db;
}

Result<std::shared_ptr<Database>> Database::open(const std::filesystem::path& path) {
  std::string name = path.empty() ? std::string(":memory:") : path.string();
  return openWith(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Result<std::shared_ptr<Database>> Database::openReadOnly(const std::filesystem::path& path) {
  // An immutable open takes no locks and makes no "-shm"/"-wal" files, but it
  // would not see changes still waiting in a write-ahead log; when such a log
  // is there, the companions exist already and a plain read-only open is used.
  std::error_code ec;
  const std::filesystem::path wal = path.string() + "-wal";
  const bool pendingLog =
      std::filesystem::exists(wal, ec) && std::filesystem::file_size(wal, ec) > 0 && !ec;
  const std::string uri = fileUri(path) + (pendingLog ? "?mode=ro" : "?mode=ro&immutable=1");
  return openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool Database::isWritable(const std::filesystem::path& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  int writable = 0;
  if (vfs == nullptr ||
      vfs->xAccess(vfs, path.string().c_str(), SQLITE_ACCESS_READWRITE, &writable) != SQLITE_OK) {
    return false;
  }
  return writable != 0;
}

Status Database::exec(std::string_view sql) {
  std::string text(sql);
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return sqliteError(db_.get(), "exec");
  }
  return okStatus();
}

Result<Statement> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return sqliteError(db_.get(), "prepare");
  return Statement(db_.get(), stmt);
}

Status Database::error(std::string_view what) const { return sqliteError(db_.get(), what); }

}  // namespace kandro::store
