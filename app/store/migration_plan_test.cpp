// The migration plan: stores written at every earlier version reach the
// current one with their rows intact; stores it must not touch are refused
// and keep what they held.
#include "app/store/migration_plan.h"

#include <gtest/gtest.h>

#include <array>

#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/store_fixture_support.h"
#include "app/store/store_shape.h"
#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::FixtureRows;
using testing::readTable;
using testing::TempDir;
using testing::writeFixture;

std::shared_ptr<Database> openFile(const std::filesystem::path& file) {
  auto db = Database::open(file);
  EXPECT_TRUE(db.ok());
  return db.ok() ? *db : nullptr;
}

bool hasIndex(Database& db, const char* name) {
  auto stmt = db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
  EXPECT_TRUE(stmt->bind(1, Value(std::string(name))).ok());
  return stmt->step().valueOr(false) && stmt->columnInt(0) == 1;
}

// The cell a row carried from an older version holds in a column it lacked.
Value carriedValue(const ColumnInfo& c) { return c.defaultValue.value_or(Value()); }

class MigrateFromVersion : public ::testing::TestWithParam<int> {};

TEST_P(MigrateFromVersion, EveryRowReachesTheCurrentVersionIntact) {
  const int version = GetParam();
  TempDir dir;
  const auto file = dir.path() / "kandro.sqlite";
  const FixtureRows written = writeFixture(file, version);
  auto db = openFile(file);
  ASSERT_TRUE(db);

  auto from = migrateStore(*db);
  ASSERT_TRUE(from.ok()) << from.error().message();
  EXPECT_EQ(*from, version);
  EXPECT_EQ(recordedVersion(*db).valueOr(-1), kLatestSchemaVersion);
  EXPECT_TRUE(hasIndex(*db, kMessageTimeIndexName));

  const SchemaVersion& old = chatSchema(version);
  for (const EntityInfo* live : chatSchema(kLatestSchemaVersion).entities) {
    SCOPED_TRACE(live->name);
    const auto rows = readTable(*db, *live);
    const auto w = written.find(live->name);
    if (w == written.end()) {
      EXPECT_TRUE(rows.empty()) << "a model the version lacked starts with no rows";
      continue;
    }
    const EntityInfo* frozen = nullptr;
    for (const EntityInfo* e : old.entities) {
      if (e->name == live->name) frozen = e;
    }
    ASSERT_EQ(rows.size(), w->second.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r + 1));
      for (const ColumnInfo& c : live->columns) {
        const ColumnInfo* kept = testing::findColumn(*frozen, c.name);
        const Value expected =
            kept != nullptr ? w->second[r][static_cast<std::size_t>(kept - frozen->columns.data())]
                            : carriedValue(c);
        EXPECT_EQ(rows[r].at(c.name), expected) << c.name;
      }
    }
  }

  // The live models read the carried rows: no unread messages, not muted,
  // direct chats, unless the row says otherwise.
  ModelContext ctx(db);
  auto chats = ctx.fetch<Chat>();
  ASSERT_TRUE(chats.ok());
  ASSERT_EQ(chats->size(), 3u);
  for (const auto& chat : *chats) {
    if (version < 2) {
      EXPECT_EQ(chat->unreadCount(), 0);
    }
    if (version < 3) {
      EXPECT_FALSE(chat->isMuted());
    }
    if (version < 12) {
      EXPECT_EQ(chat->kind(), ChatKind::direct);
    }
  }
  EXPECT_EQ(ctx.fetch<KandroChatMessage>()->size(), 3u);
  EXPECT_EQ(ctx.fetch<Contact>()->size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Versions, MigrateFromVersion, ::testing::Range(1, kLatestSchemaVersion),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

TEST(MigrationPlan, AStoreAtTheCurrentVersionOpensUnchanged) {
  TempDir dir;
  const auto file = dir.path() / "kandro.sqlite";
  const FixtureRows written = writeFixture(file, kLatestSchemaVersion);
  auto db = openFile(file);
  auto from = migrateStore(*db);
  ASSERT_TRUE(from.ok()) << from.error().message();
  EXPECT_EQ(*from, kLatestSchemaVersion);
  EXPECT_EQ(readTable(*db, *testing::liveEntity("KandroChatMessage")).size(), 3u);
}

TEST(MigrationPlan, ANewStoreIsCreatedAtTheCurrentVersion) {
  TempDir dir;
  auto db = openFile(dir.path() / "kandro.sqlite");
  auto from = migrateStore(*db);
  ASSERT_TRUE(from.ok()) << from.error().message();
  EXPECT_EQ(*from, 0);
  auto shape = readStoreShape(*db);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(shape->recordedVersion, kLatestSchemaVersion);
  EXPECT_EQ(shape->tables.size(), 6u);
  EXPECT_TRUE(shape->messageTimeIndex);
}

// A file that records no version is known by its shape alone; every version's
// shape differs from every other's, 14 and 15 by the message index only.
TEST(MigrationPlan, UnrecordedStoresAreToldApartByTheirShape) {
  for (int version = kFirstSchemaVersion; version <= kLatestSchemaVersion; ++version) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto file = dir.path() / "kandro.sqlite";
    writeFixture(file, version, /*recordVersion=*/false);
    auto db = openFile(file);
    auto shape = readStoreShape(*db);
    ASSERT_TRUE(shape.ok());
    EXPECT_EQ(shape->recordedVersion, 0);
    EXPECT_EQ(shape->messageTimeIndex, version >= 15);
    auto matched = matchStoreVersion(*shape);
    ASSERT_TRUE(matched.ok()) << matched.error().message();
    EXPECT_EQ(*matched, version);
    auto from = migrateStore(*db);
    ASSERT_TRUE(from.ok());
    EXPECT_EQ(*from, version);
    EXPECT_EQ(recordedVersion(*db).valueOr(-1), kLatestSchemaVersion);
  }
}

// Stores the plan must not touch: each is refused, and keeps its recorded
// version and its tables as they were.
TEST(MigrationPlan, StoresOfNoKnownVersionAreRefusedUnchanged) {
  struct Case {
    const char* name;
    int version;         // fixture written at this version, then...
    const char* damage;  // ...this SQL run on it
    const Error* want;
  };
  const std::array<Case, 6> cases{{
      {"recorded by a newer release", 17, "PRAGMA user_version = 19", &ErrNewerStore},
      {"newer release with a new table", 18, "CREATE TABLE \"Draft\" (x); PRAGMA user_version = 25",
       &ErrNewerStore},
      {"a column its version lacks", 5, "ALTER TABLE \"Chat\" ADD COLUMN \"pinned\" INTEGER",
       &ErrUnknownStoreLayout},
      {"a model of a later version", 3, "CREATE TABLE \"PostAttachment\" (\"_pk\" INTEGER)",
       &ErrUnknownStoreLayout},
      {"another program's table", 8, "CREATE TABLE \"notes\" (body TEXT)", &ErrUnknownStoreLayout},
      {"unrecorded and incomplete", 14, "DROP TABLE \"PostAttachment\"; PRAGMA user_version = 0",
       &ErrUnknownStoreLayout},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "kandro.sqlite";
    writeFixture(file, c.version);
    auto db = openFile(file);
    ASSERT_TRUE(db->exec(c.damage).ok());
    auto before = readStoreShape(*db);
    ASSERT_TRUE(before.ok());

    auto from = migrateStore(*db);
    ASSERT_FALSE(from.ok());
    EXPECT_TRUE(errors::is(from.error(), *c.want)) << from.error().message();
    auto after = readStoreShape(*db);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->recordedVersion, before->recordedVersion);
    EXPECT_EQ(after->tables, before->tables);
  }
}

TEST(MigrationPlan, AFailingStageLeavesTheStoreAtItsVersion) {
  TempDir dir;
  const auto file = dir.path() / "kandro.sqlite";
  writeFixture(file, 11);
  auto db = openFile(file);
  // A view is no table, so the store still matches version 11, but stage
  // 11 -> 12 cannot make the post attachment table under that name.
  ASSERT_TRUE(db->exec("CREATE VIEW \"PostAttachment\" AS SELECT 1 AS x").ok());

  auto from = migrateStore(*db);
  ASSERT_FALSE(from.ok());
  EXPECT_NE(from.error().message().find("storage: migrate 11.0.0 to 12.0.0"), std::string::npos)
      << from.error().message();
  EXPECT_EQ(recordedVersion(*db).valueOr(-1), 11);
  auto shape = readStoreShape(*db);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(shape->tables.at("Chat").size(), 8u);
  EXPECT_EQ(shape->tables.at("KandroChatMessage").size(), 28u);
  EXPECT_EQ(readTable(*db, ChatSchemaV11::kandroChatMessage()).size(), 3u);
}

// A store that records its version may lack a table its version lists (no
// rows of that model were ever kept); the walk creates it.
TEST(MigrationPlan, ARecordedStoreMissingATableGainsIt) {
  TempDir dir;
  const auto file = dir.path() / "kandro.sqlite";
  writeFixture(file, 9);
  auto db = openFile(file);
  ASSERT_TRUE(db->exec("DROP TABLE \"MessageEvent\"").ok());
  auto from = migrateStore(*db);
  ASSERT_TRUE(from.ok()) << from.error().message();
  EXPECT_EQ(*from, 9);
  auto shape = readStoreShape(*db);
  ASSERT_TRUE(shape.ok());
  EXPECT_EQ(shape->tables.at("MessageEvent").size(), 13u);
}

}  // namespace
}  // namespace kandro::store
