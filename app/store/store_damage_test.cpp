// A store file that is damaged, empty, may not be written, or sits on a full
// disk: the app never writes into it, shows what can be read, says why, and
// keeps what it could not save instead of dropping it.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/store/chat_store.h"
#include "app/store/fault_vfs.h"
#include "app/store/model_container.h"
#include "app/store/store_damage_fixture.h"
#include "app/store/store_fixture_support.h"
#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::FaultVfs;
using testing::readBytes;
using testing::TempDir;

using testing::filesIn;
using testing::kChats;
using testing::kMessagesPerChat;
using testing::kPage;
using testing::overwrite;

void writeHistory(const std::filesystem::path& file) { ASSERT_TRUE(testing::writeHistory(file)); }

std::size_t messageCount(ModelContext& ctx) {
  auto rows = ctx.fetch<KandroChatMessage>();
  EXPECT_TRUE(rows.ok()) << rows.error().message();
  return rows.ok() ? rows->size() : 0;
}

// The store file at `url` opened for writing; null (and a failure) when it
// does not open.
std::shared_ptr<ModelContext> openStore(const std::filesystem::path& url) {
  auto opened = openChatStoreFile(url);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? std::string() : opened.error().message());
  return opened.ok() ? *opened : nullptr;
}

enum class Outcome {
  // The history that can be read is shown from memory; the file is not written.
  readOnlyCopy,
  // An empty store in memory; the file is not written.
  emptyFallback,
};

TEST(DamagedStore, IsNeverWrittenAndShowsWhatCanBeReadWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&, FaultVfs&)> spoil;
    Outcome outcome;
    const char* reasonContains;
    // What the store the app runs on holds of the file's chats and messages.
    enum Part { all, some, none };
    Part chats;
    Part messages;
  };
  const std::array<Case, 6> cases{{
      {"one zeroed page in the middle",
       [](const std::filesystem::path& p, FaultVfs&) { testing::zeroMiddlePage(p); },
       Outcome::readOnlyCopy, "damaged", Case::all, Case::some},
      // Page 2 holds the chat table of a new store.
      {"garbage over page 2",
       [](const std::filesystem::path& p, FaultVfs&) {
         overwrite(p, kPage, std::string(kPage, '\x5a'));
       },
       Outcome::readOnlyCopy, "damaged", Case::none, Case::all},
      // The header names more pages than there are: SQLite reads none of it.
      {"truncated",
       [](const std::filesystem::path& p, FaultVfs&) {
         std::filesystem::resize_file(p, (std::filesystem::file_size(p) / kPage / 2) * kPage);
       },
       Outcome::emptyFallback, "damaged", Case::none, Case::none},
      {"0 bytes",
       [](const std::filesystem::path& p, FaultVfs&) { std::filesystem::resize_file(p, 0); },
       Outcome::emptyFallback, "empty", Case::none, Case::none},
      {"no write permission",
       [](const std::filesystem::path& p, FaultVfs& vfs) { vfs.denyWrite(p); },
       Outcome::readOnlyCopy, "may not be written", Case::all, Case::all},
      {"full disk at open",
       [](const std::filesystem::path&, FaultVfs& vfs) { vfs.setDiskFull(true); },
       Outcome::emptyFallback, "full", Case::none, Case::none},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto url = dir.path() / kChatStoreFileName;
    writeHistory(url);
    FaultVfs vfs;
    c.spoil(url, vfs);
    const std::string bytes = readBytes(url);
    const auto files = filesIn(dir.path());

    std::vector<std::string> notices;
    ModelContainerOptions options;
    options.systemLog = [](const std::string&) {};
    options.historyUnavailable = [&notices](const std::string& r) { notices.push_back(r); };
    {
      auto container = makeSharedModelContainer(url, options);
      ASSERT_TRUE(container.ok()) << container.error().message();
      const auto& reason = (*container)->historyUnavailableReason();
      ASSERT_TRUE(reason);
      EXPECT_NE(reason->find(c.reasonContains), std::string::npos) << *reason;
      EXPECT_EQ(notices, std::vector<std::string>{*reason});
      EXPECT_TRUE((*container)->isStoredInMemoryOnly());
      EXPECT_EQ((*container)->isReadOnlyCopy(), c.outcome == Outcome::readOnlyCopy);

      auto& ctx = *(*container)->mainContext();
      const auto expectPart = [](Case::Part part, std::size_t shown, std::size_t stored) {
        switch (part) {
          case Case::all:
            EXPECT_EQ(shown, stored);
            break;
          case Case::some:
            EXPECT_GT(shown, 0u);
            EXPECT_LT(shown, stored);
            break;
          case Case::none:
            EXPECT_EQ(shown, 0u);
            break;
        }
      };
      auto chats = ctx.fetch<Chat>();
      ASSERT_TRUE(chats.ok());
      expectPart(c.chats, chats->size(), kChats);
      expectPart(c.messages, messageCount(ctx), kChats * kMessagesPerChat);

      // The app goes on normally in memory; nothing reaches the file.
      ctx.insert(Chat::make(Uuid::random(), "carol", std::nullopt, "carol", std::nullopt, now(), 0,
                            false));
      ASSERT_TRUE(ctx.save().ok());
    }
    EXPECT_EQ(readBytes(url), bytes);
    EXPECT_EQ(filesIn(dir.path()), files);
  }
}

// A file of an older version that may not be written is shown from memory,
// brought to the current version there; the file keeps its version.
TEST(DamagedStore, AnOlderReadOnlyStoreIsShownMigratedInMemory) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  testing::writeFixture(url, 6);
  const std::string bytes = readBytes(url);
  FaultVfs vfs;
  vfs.denyWrite(url);
  ModelContainerOptions options;
  options.systemLog = [](const std::string&) {};
  auto container = makeSharedModelContainer(url, options);
  ASSERT_TRUE(container.ok());
  EXPECT_TRUE((*container)->isReadOnlyCopy());
  auto& ctx = *(*container)->mainContext();
  EXPECT_EQ(recordedVersion(ctx.database()).valueOr(-1), kCurrentSchemaVersion);
  EXPECT_EQ(ctx.fetch<Chat>()->size(), 3u);
  ctx.insert(
      Chat::make(Uuid::random(), "carol", std::nullopt, "carol", std::nullopt, now(), 0, false));
  ASSERT_TRUE(ctx.save().ok());
  EXPECT_EQ(ctx.fetch<Chat>()->size(), 4u);
  EXPECT_EQ(readBytes(url), bytes);
}

// A first start on a full disk leaves no empty file behind that a later
// start would take for an emptied store.
TEST(DamagedStore, AFirstStartOnAFullDiskLeavesNoFileBehind) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  FaultVfs vfs;
  vfs.setDiskFull(true);
  ModelContainerOptions options;
  options.systemLog = [](const std::string&) {};
  {
    auto container = makeSharedModelContainer(url, options);
    ASSERT_TRUE(container.ok());
    ASSERT_TRUE((*container)->historyUnavailableReason());
    EXPECT_FALSE((*container)->isReadOnlyCopy());
  }
  EXPECT_TRUE(filesIn(dir.path()).empty());

  vfs.setDiskFull(false);
  auto container = makeSharedModelContainer(url, options);
  ASSERT_TRUE(container.ok());
  EXPECT_FALSE((*container)->historyUnavailableReason());
  EXPECT_FALSE((*container)->isStoredInMemoryOnly());
}

// The rows of the chat open when the disk fills stay in memory, marked as
// unsaved, and reach the file with the next save that works; a message still
// waiting to be sent is among them.
TEST(DamagedStore, AFullDiskMidSessionKeepsUnsavedRowsAndRetriesThem) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  FaultVfs vfs;
  std::shared_ptr<ModelContext> ctx = openStore(url);
  ASSERT_NE(ctx, nullptr);
  auto chat = Chat::make(Uuid::random(), "bob", std::nullopt, "bob", std::nullopt, now(), 0, false);
  ctx->insert(chat);
  auto first =
      KandroChatMessage::make(Uuid::random(), chat->id(), KandroChatMessage::MessageKind::text,
                              "me", true, KandroChatMessage::FileState::idle, dateFromSeconds(1));
  ctx->insert(first);
  auto unwanted =
      KandroChatMessage::make(Uuid::random(), chat->id(), KandroChatMessage::MessageKind::text,
                              "bob", false, KandroChatMessage::FileState::idle, dateFromSeconds(0));
  ctx->insert(unwanted);
  ASSERT_TRUE(ctx->save().ok());

  vfs.setDiskFull(true);
  ctx->remove(unwanted);
  auto pending =
      KandroChatMessage::make(Uuid::random(), chat->id(), KandroChatMessage::MessageKind::text,
                              "me", true, KandroChatMessage::FileState::idle, dateFromSeconds(2));
  pending->setBody("sent while the disk was full");
  pending->setPendingSince(dateFromSeconds(2));
  ctx->insert(pending);
  first->setBody("edited while the disk was full");
  chat->setUnreadCount(3);
  // A fetch writes the changes into the open transaction first.
  ASSERT_TRUE(ctx->fetch<KandroChatMessage>().ok());

  // Every failed save keeps all four changes; none is dropped.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    Status saved = ctx->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message().find("full"), std::string::npos) << saved.message();
    EXPECT_TRUE(pending->hasUnsavedChanges());
    EXPECT_TRUE(first->hasUnsavedChanges());
    EXPECT_TRUE(chat->hasUnsavedChanges());
    EXPECT_EQ(ctx->unsavedCount(), 4u);
  }
  // The app still shows them.
  auto shown = ctx->fetch<KandroChatMessage>();
  ASSERT_TRUE(shown.ok()) << shown.error().message();
  EXPECT_EQ(shown->size(), 2u);

  vfs.setDiskFull(false);
  ASSERT_TRUE(ctx->save().ok());
  EXPECT_FALSE(pending->hasUnsavedChanges());
  EXPECT_FALSE(first->hasUnsavedChanges());
  EXPECT_EQ(ctx->unsavedCount(), 0u);
  ctx.reset();

  auto again = openChatStoreFile(url);
  ASSERT_TRUE(again.ok()) << again.error().message();
  auto rows = (*again)->fetch<KandroChatMessage>();
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  std::set<std::string> bodies;
  for (const auto& m : *rows) bodies.insert(m->body().value_or(""));
  EXPECT_EQ(bodies, (std::set<std::string>{"sent while the disk was full",
                                           "edited while the disk was full"}));
  auto chats = (*again)->fetch<Chat>();
  ASSERT_TRUE(chats.ok());
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ(chats->front()->unreadCount(), 3);
}

// A fetch writes the pending changes into the open transaction and then
// reads; when the read fails in a way that ends that transaction (here the
// disk fills as the page cache spills), the changes are pending again: the
// next save that works writes every one of them, and a row made later does
// not take the key of one of them.
TEST(DamagedStore, AReadThatEndsTheTransactionKeepsItsWritesPending) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  FaultVfs vfs;
  std::shared_ptr<ModelContext> ctx = openStore(url);
  ASSERT_NE(ctx, nullptr);
  // A small page cache, so that the read spills the written pages.
  ASSERT_TRUE(ctx->database().exec("PRAGMA cache_size=10").ok());
  auto alice =
      Chat::make(Uuid::random(), "alice", std::nullopt, "alice", std::nullopt, now(), 0, false);
  ctx->insert(alice);
  constexpr int kMessages = 3000;
  for (int i = 0; i < kMessages; ++i) {
    auto m = KandroChatMessage::make(Uuid::random(), alice->id(),
                                     KandroChatMessage::MessageKind::text, "alice", false,
                                     KandroChatMessage::FileState::idle, dateFromSeconds(i));
    m->setBody(std::string(300, 'x'));
    ctx->insert(m);
  }
  ASSERT_TRUE(ctx->writePending().ok());
  vfs.setDiskFull(true);
  FetchDescriptor<KandroChatMessage> newestFirst;
  newestFirst.sortBy = {message_col::timestamp.descending()};
  ASSERT_FALSE(ctx->fetch(newestFirst).ok());
  EXPECT_TRUE(ctx->hasChanges());
  EXPECT_TRUE(alice->hasUnsavedChanges());
  EXPECT_EQ(ctx->unsavedCount(), static_cast<std::size_t>(kMessages + 1));
  vfs.setDiskFull(false);

  auto bob = Chat::make(Uuid::random(), "bob", std::nullopt, "bob", std::nullopt, now(), 0, false);
  ctx->insert(bob);
  ASSERT_TRUE(ctx->save().ok());
  alice->setUnreadCount(5);
  ASSERT_TRUE(ctx->save().ok());
  ctx.reset();

  auto again = openChatStoreFile(url);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(messageCount(**again), static_cast<std::size_t>(kMessages));
  auto chats = (*again)->fetch<Chat>();
  ASSERT_TRUE(chats.ok());
  std::map<std::string, std::int64_t> unread;
  for (const auto& c : *chats) unread[c->peerKandroId()] = c->unreadCount();
  EXPECT_EQ(unread, (std::map<std::string, std::int64_t>{{"alice", 5}, {"bob", 0}}));
}

}  // namespace
}  // namespace kandro::store
