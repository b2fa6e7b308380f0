// A thin owner of one SQLite connection and its prepared statements.
//
// Errors come back as `Status`/`Result` with the text "storage: <what>: <SQLite
// message>". Values are always bound as parameters; SQL text is only ever made
// from entity and attribute names that the code itself declares.
//
// Thread safety: a `Database` and its `Statement`s belong to one thread at a
// time (the connection is opened without SQLite's own mutex).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/store/value.h"
#include "internal/errors/result.h"

namespace kandro::store {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  bool valid() const { return stmt_ != nullptr; }
  // Binds parameter `index` (1-based).
  Status bind(int index, const Value& v);
  // Clears the bindings and rewinds the statement for another run.
  void reset();
  // Steps once: true when a row is ready, false when done.
  Result<bool> step();
  // Steps to completion, for statements that return no rows.
  Status run();
  Value column(int index) const;
  std::int64_t columnInt(int index) const { return sqlite3_column_int64(stmt_.get(), index); }

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

class Database {
 public:
  // Opens (creating when missing) the file at `path`; an empty path opens a
  // private in-memory database.
  static Result<std::shared_ptr<Database>> open(const std::filesystem::path& path);
  // Opens the existing file at `path` for reading only, writing nothing to it
  // or beside it: no lock or companion files are made unless a write-ahead
  // log with content is already there (its content is then read as well).
  static Result<std::shared_ptr<Database>> openReadOnly(const std::filesystem::path& path);

  // Whether this process may write the file or folder at `path`, as SQLite's
  // file layer sees it.
  static bool isWritable(const std::filesystem::path& path);

  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  Status error(std::string_view what) const;
  sqlite3* handle() const { return db_.get(); }
  std::int64_t lastInsertRowId() const { return sqlite3_last_insert_rowid(db_.get()); }
  bool inTransaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

 private:
  static Result<std::shared_ptr<Database>> openWith(const std::string& name, int flags);

  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace kandro::store
