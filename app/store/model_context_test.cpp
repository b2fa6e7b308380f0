// The model context: identity map, pending changes, save, and opening files
// of other layout versions.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;
using testing::TempDir;

std::shared_ptr<Chat> newChat(const std::string& peer) {
  return Chat::make(Uuid::random(), peer, std::nullopt, peer, std::nullopt, now(), 0, false);
}

using ContextTest = StoreTest;

TEST_F(ContextTest, SameRowIsOneObjectAndDistinctRowsAreNot) {
  auto a = newChat("bob");
  auto b = newChat("bob");  // equal values, another row
  ctx().insert(a);
  ctx().insert(b);
  ASSERT_TRUE(ctx().save().ok());
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::id == a->id();
  auto first = ctx().fetch(d);
  auto second = ctx().fetch(d);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(first->front(), a);
  a->setTitle("changed");
  EXPECT_EQ(second->front(), first->front());
  EXPECT_NE(a, b);
  EXPECT_NE(a->persistentId(), b->persistentId());
}

TEST_F(ContextTest, FetchSeesUnsavedChangesAndSaveWritesThemAll) {
  auto a = newChat("bob");
  ctx().insert(a);
  FetchDescriptor<Chat> byPeer;
  byPeer.predicate = chat_col::peerKandroId == std::string("carol");
  EXPECT_EQ(ctx().fetchCount(byPeer).valueOr(-1), 0);
  a->setPeerKandroId("carol");
  EXPECT_EQ(ctx().fetchCount(byPeer).valueOr(-1), 1);
  // A change made through a reference that is then dropped is still saved.
  {
    auto again = ctx().fetch(byPeer);
    again->front()->setTitle("Carol");
  }
  ASSERT_TRUE(ctx().save().ok());
  a.reset();
  reopen();
  auto rows = ctx().fetch(byPeer);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front()->title(), "Carol");
}

TEST_F(ContextTest, UnsavedChangesAreDiscardedWithTheContext) {
  auto a = newChat("bob");
  ctx().insert(a);
  ASSERT_TRUE(ctx().save().ok());
  a->setTitle("never saved");
  ctx().insert(newChat("dave"));
  EXPECT_EQ(ctx().fetch<Chat>()->size(), 2u);
  reopen();
  auto rows = ctx().fetch<Chat>();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front()->title(), "bob");
}

TEST_F(ContextTest, DeleteOfInsertedAndOfStoredRows) {
  auto pending = newChat("p");
  auto stored = newChat("s");
  ctx().insert(stored);
  ASSERT_TRUE(ctx().save().ok());
  ctx().insert(pending);
  ctx().remove(pending);
  ctx().remove(stored);
  ctx().remove(stored);
  EXPECT_TRUE(stored->isDeleted());
  EXPECT_EQ(ctx().fetch<Chat>()->size(), 0u);
  ASSERT_TRUE(ctx().save().ok());
  reopen();
  EXPECT_EQ(ctx().fetch<Chat>()->size(), 0u);
}

TEST_F(ContextTest, ValuesAreBoundNotPastedIntoSql) {
  auto a = newChat("x' OR '1'='1");
  ctx().insert(a);
  ctx().insert(newChat("other"));
  ASSERT_TRUE(ctx().save().ok());
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::peerKandroId == std::string("x' OR '1'='1");
  EXPECT_EQ(ctx().fetchCount(d).valueOr(-1), 1);
  d.predicate = chat_col::peerKandroId == std::string("' OR 1=1 --");
  EXPECT_EQ(ctx().fetchCount(d).valueOr(-1), 0);
}

TEST_F(ContextTest, SortLimitAndOffset) {
  for (int i = 0; i < 5; ++i) {
    auto c = newChat("p" + std::to_string(i));
    c->setLastMessageAt(dateFromSeconds(i));
    ctx().insert(c);
  }
  FetchDescriptor<Chat> d;
  d.sortBy = {chat_col::lastMessageAt.descending()};
  d.fetchLimit = 2;
  d.fetchOffset = 1;
  auto rows = ctx().fetch(d);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(0)->peerKandroId(), "p3");
  EXPECT_EQ(rows->at(1)->peerKandroId(), "p2");
}

// Queries are prepared once and asked again: each answer is the store as it
// is then, after writes, after a query that failed half-way, and after more
// distinct queries than the context keeps prepared.
TEST_F(ContextTest, QueriesAskedAgainSeeTheStoreAsItIsNow) {
  FetchDescriptor<Chat> all;
  all.sortBy = {chat_col::peerKandroId.ascending()};
  const auto peers = [&]() -> std::vector<std::string> {
    auto rows = ctx().fetch(all);
    if (!rows.ok()) return {"error"};
    std::vector<std::string> out;
    for (const auto& c : *rows) out.push_back(c->peerKandroId());
    return out;
  };
  std::vector<std::shared_ptr<Chat>> chats;
  for (int i = 0; i < 3; ++i) {
    chats.push_back(newChat("p" + std::to_string(i)));
    ctx().insert(chats.back());
    EXPECT_EQ(peers().size(), chats.size());
    EXPECT_EQ(ctx().fetchCount(all).valueOr(-1), static_cast<std::int64_t>(chats.size()));
  }
  ctx().remove(chats[1]);
  ASSERT_TRUE(ctx().save().ok());
  EXPECT_EQ(peers(), (std::vector<std::string>{"p0", "p2"}));

  // The table goes away under a prepared query, and comes back.
  ASSERT_TRUE(ctx().database().exec(R"(ALTER TABLE "Chat" RENAME TO "Gone")").ok());
  EXPECT_FALSE(ctx().fetch(all).ok());
  EXPECT_FALSE(ctx().fetchCount(all).ok());
  ASSERT_TRUE(ctx().database().exec(R"(ALTER TABLE "Gone" RENAME TO "Chat")").ok());
  EXPECT_EQ(peers(), (std::vector<std::string>{"p0", "p2"}));

  // One query text per length of the value list: far more than are kept.
  std::vector<std::string> wanted;
  for (int n = 1; n <= 100; ++n) {
    wanted.push_back("p" + std::to_string(n % 3));
    FetchDescriptor<Chat> d;
    d.predicate = chat_col::peerKandroId.in(wanted);
    EXPECT_EQ(ctx().fetchCount(d).valueOr(-1), std::min(n - 1, 2)) << n;
  }
  ctx().insert(newChat("p9"));
  EXPECT_EQ(peers(), (std::vector<std::string>{"p0", "p2", "p9"}));
}

TEST_F(ContextTest, ObserversHearEveryWrite) {
  auto a = newChat("bob");
  std::vector<std::string> heard;
  auto token = a->addObserver([&](std::string_view attr) { heard.emplace_back(attr); });
  a->setTitle("t");
  a->setIsMuted(true);
  a->removeObserver(token);
  a->setTitle("u");
  EXPECT_EQ(heard, (std::vector<std::string>{"title", "isMuted"}));
}

// A file written before the kind and group attributes existed opens with the
// declared default for the kind and no value in the rest.
TEST(ChatStoreFile, OlderLayoutGainsNewAttributes) {
  TempDir dir;
  {
    auto db = Database::open(dir.path() / kChatStoreFileName);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)
                    ->exec("CREATE TABLE \"Chat\" (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "\"id\" TEXT, \"peerKandroId\" TEXT, \"contactId\" TEXT, "
                           "\"title\" TEXT, \"lastMessageAt\" REAL, \"createdAt\" REAL, "
                           "\"unreadCount\" INTEGER, \"isMuted\" INTEGER);"
                           "INSERT INTO \"Chat\" VALUES (1, '6f1c2b8e-0000-4000-8000-000000000001',"
                           " 'bob', NULL, 'Bob', NULL, 5.0, 2, 0);"
                           "PRAGMA user_version = 3;")
                    .ok());
  }
  auto ctx = openChatStore(dir.path());
  ASSERT_TRUE(ctx.ok()) << ctx.error().message();
  auto rows = (*ctx)->fetch<Chat>();
  ASSERT_EQ(rows->size(), 1u);
  const Chat& c = *rows->front();
  EXPECT_EQ(c.kindRaw(), "direct");
  EXPECT_EQ(c.unreadCount(), 2);
  EXPECT_FALSE(c.groupRole());
  EXPECT_FALSE(c.historyDone());
  EXPECT_TRUE(c.canSend());
}

TEST(ChatStoreFile, NewerFileIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const auto file = dir.path() / kChatStoreFileName;
  {
    auto db = Database::open(file);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("CREATE TABLE t (x); PRAGMA user_version = 99;").ok());
  }
  const auto sizeBefore = std::filesystem::file_size(file);
  auto ctx = openChatStore(dir.path());
  ASSERT_FALSE(ctx.ok());
  EXPECT_TRUE(errors::is(ctx.error(), ErrNewerStore));
  EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
  auto db = Database::open(file);
  auto stmt = (*db)->prepare("PRAGMA user_version");
  ASSERT_TRUE(stmt->step().valueOr(false));
  EXPECT_EQ(stmt->columnInt(0), 99);
}

TEST(ChatStoreFile, FreshFolderIsCreatedWithWalFile) {
  TempDir dir;
  auto ctx = openChatStore(dir.path() / "a" / "b");
  ASSERT_TRUE(ctx.ok());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a" / "b" / kChatStoreFileName));
  auto stmt = (*ctx)->database().prepare("PRAGMA journal_mode");
  ASSERT_TRUE(stmt->step().valueOr(false));
  EXPECT_EQ(std::get<std::string>(stmt->column(0)), "wal");
}

TEST(ChatStoreFile, InMemoryStoreStartsEmpty) {
  auto ctx = openInMemoryChatStore();
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ((*ctx)->fetch<Chat>()->size(), 0u);
}

}  // namespace
}  // namespace kandro::store
