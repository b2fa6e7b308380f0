// Test helpers: store files written at an earlier schema version, built from
// that version's frozen description, with a few rows in every table.
// Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/store/schema_history.h"

namespace kandro::store::testing {

// The cells of one row, in the column order of the entity it was written for.
using Row = std::vector<Value>;
// Table name -> rows in insertion order.
using FixtureRows = std::map<std::string, std::vector<Row>>;

inline const ColumnInfo* findColumn(const EntityInfo& e, const std::string& name) {
  for (const ColumnInfo& c : e.columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

inline const EntityInfo* liveEntity(const std::string& name) {
  for (const EntityInfo* e : chatSchema(kLatestSchemaVersion).entities) {
    if (e->name == name) return e;
  }
  return nullptr;
}

// A value for `column` in row `row` that the live model reads back unchanged
// (a UUID where the model keeps one, a JSON list for lists, 0/1 for flags),
// so rows can be compared both as cells and through the live models.
inline Value fixtureValue(const std::string& entity, const ColumnInfo& column, int row) {
  const ColumnInfo* live = findColumn(*liveEntity(entity), column.name);
  const auto roundTrips = [&](const Value& v) {
    auto m = liveEntity(entity)->make();
    live->set(*m, v);
    return live->get(*m) == v;
  };
  if (entity == "KandroChatMessage" && column.name == "kind") return std::string("text");
  if (entity == "KandroChatMessage" && column.name == "fileState") return std::string("done");
  const std::string tag = "r" + std::to_string(row) + "-" + column.name;
  std::vector<Value> candidates;
  switch (column.type) {
    case SqlType::Integer:
      candidates = {Value(std::int64_t{1000 * row + 7}), Value(std::int64_t{1})};
      break;
    case SqlType::Real:
      candidates = {Value(1.7e9 + 10.0 * row + 0.25)};
      break;
    case SqlType::Blob:
      candidates = {Value(Bytes{static_cast<std::uint8_t>(row), 0x00, 0xff})};
      break;
    case SqlType::Text:
      candidates = {Value(tag), Value(Uuid::random().toString()),
                    Value("[\"" + tag + "\",\"second\"]")};
      break;
  }
  for (const Value& v : candidates) {
    if (roundTrips(v)) return v;
  }
  ADD_FAILURE() << "no fixture value for " << entity << "." << column.name;
  return {};
}

// Writes a store at `version` into `file` with three rows per table: two with
// every column set and, between them, one whose optional columns are empty.
// With `recordVersion` false the file records no version (only its shape
// tells it). Returns the rows written.
inline FixtureRows writeFixture(const std::filesystem::path& file, int version,
                                bool recordVersion = true) {
  FixtureRows written;
  auto db = Database::open(file);
  EXPECT_TRUE(db.ok());
  if (!db.ok()) return written;
  const SchemaVersion& schema = chatSchema(version);
  EXPECT_TRUE(applySchema(**db, schema).ok());
  EXPECT_TRUE((*db)->exec("BEGIN").ok());
  for (const EntityInfo* e : schema.entities) {
    std::string names, marks;
    for (const ColumnInfo& c : e->columns) {
      names += (names.empty() ? "" : ", ") + quoteIdentifier(c.name);
      marks += marks.empty() ? "?" : ", ?";
    }
    auto stmt = (*db)->prepare("INSERT INTO " + quoteIdentifier(e->name) + " (" + names +
                               ") VALUES (" + marks + ")");
    EXPECT_TRUE(stmt.ok()) << stmt.error().message();
    if (!stmt.ok()) return written;
    for (int r = 1; r <= 3; ++r) {
      Row row;
      for (const ColumnInfo& c : e->columns) {
        const bool leaveEmpty = r == 2 && c.nullable;
        row.push_back(leaveEmpty ? Value() : fixtureValue(e->name, c, r));
        EXPECT_TRUE(stmt->bind(static_cast<int>(row.size()), row.back()).ok());
      }
      EXPECT_TRUE(stmt->run().ok());
      stmt->reset();
      written[e->name].push_back(std::move(row));
    }
  }
  EXPECT_TRUE((*db)->exec("COMMIT").ok());
  if (!recordVersion) {
    EXPECT_TRUE((*db)->exec("PRAGMA user_version = 0").ok());
  }
  return written;
}

// The rows of `e`'s table in row-key order, each as column name -> cell, for
// the columns `e` declares.
inline std::vector<std::map<std::string, Value>> readTable(Database& db, const EntityInfo& e) {
  std::vector<std::map<std::string, Value>> rows;
  std::string names;
  for (const ColumnInfo& c : e.columns)
    names += (names.empty() ? "" : ", ") + quoteIdentifier(c.name);
  auto stmt = db.prepare("SELECT " + names + " FROM " + quoteIdentifier(e.name) + " ORDER BY " +
                         quoteIdentifier(kRowKeyColumn));
  EXPECT_TRUE(stmt.ok()) << stmt.error().message();
  if (!stmt.ok()) return rows;
  while (stmt->step().valueOr(false)) {
    std::map<std::string, Value> row;
    for (std::size_t i = 0; i < e.columns.size(); ++i) {
      row[e.columns[i].name] = stmt->column(static_cast<int>(i));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The names of the entries directly in DIR.
inline std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kandro::store::testing
