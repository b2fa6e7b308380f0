// The model container: the file store, its location, and the in-memory
// fallback that leaves an unreadable history file exactly as it was.
#include "app/store/model_container.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <set>
#include <thread>

#include "app/store/chat.h"
#include "app/store/chat_store.h"
#include "app/store/store_fixture_support.h"
#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::filesIn;
using testing::readBytes;
using testing::TempDir;

// Everything a container made reports through its options.
struct Recorder {
  std::vector<std::string> systemLog;
  std::vector<std::string> diagnosticLog;
  std::vector<std::string> notices;

  ModelContainerOptions options(bool diagnosticLogOn = true) {
    ModelContainerOptions o;
    o.systemLog = [this](const std::string& l) { systemLog.push_back(l); };
    if (diagnosticLogOn)
      o.diagnosticLog = [this](const std::string& l) { diagnosticLog.push_back(l); };
    o.historyUnavailable = [this](const std::string& r) { notices.push_back(r); };
    return o;
  }
};

std::shared_ptr<Chat> newChat(const std::string& peer) {
  return Chat::make(Uuid::random(), peer, std::nullopt, peer, std::nullopt, now(), 0, false);
}

TEST(ModelContainer, AFreshStartCreatesTheStoreAtTheCurrentVersion) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  Recorder rec;
  auto container = makeSharedModelContainer(url, rec.options());
  ASSERT_TRUE(container.ok()) << container.error().message();
  EXPECT_FALSE((*container)->historyUnavailableReason());
  EXPECT_FALSE((*container)->isStoredInMemoryOnly());
  EXPECT_EQ((*container)->storeURL(), url);
  EXPECT_TRUE(rec.systemLog.empty());
  EXPECT_TRUE(rec.notices.empty());
  EXPECT_EQ(recordedVersion((*container)->mainContext()->database()).valueOr(-1), 18);

  // What is saved is there at the next start.
  ASSERT_TRUE(std::filesystem::exists(url));
  (*container)->mainContext()->insert(newChat("bob"));
  ASSERT_TRUE((*container)->mainContext()->save().ok());
  container->reset();
  auto again = makeSharedModelContainer(url, rec.options());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->mainContext()->fetch<Chat>()->size(), 1u);
}

TEST(ModelContainer, AnOlderStoreOpensMigrated) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  testing::writeFixture(url, 6);
  Recorder rec;
  auto container = makeSharedModelContainer(url, rec.options());
  ASSERT_TRUE(container.ok());
  EXPECT_FALSE((*container)->historyUnavailableReason());
  EXPECT_TRUE(rec.notices.empty());
  auto& ctx = *(*container)->mainContext();
  EXPECT_EQ(recordedVersion(ctx.database()).valueOr(-1), 18);
  EXPECT_EQ(ctx.fetch<Chat>()->size(), 3u);
}

// Files the container must not open: each leaves the file byte for byte as
// it was with no companion file added, logs the two lines, raises the notice
// and runs on an empty store in memory.
TEST(ModelContainer, AnUnreadableStoreIsKeptAsItIsAndTheAppRunsInMemory) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    const char* reasonContains;
  };
  const std::array<Case, 4> cases{{
      {"written by a newer release",
       [](const std::filesystem::path& p) {
         testing::writeFixture(p, 18);
         auto db = Database::open(p);
         ASSERT_TRUE((*db)
                         ->exec("PRAGMA journal_mode=WAL; ALTER TABLE \"Chat\" ADD COLUMN "
                                "\"pinned\" INTEGER; PRAGMA user_version = 19")
                         .ok());
       },
       "newer version"},
      {"matching no version",
       [](const std::filesystem::path& p) {
         testing::writeFixture(p, 12);
         auto db = Database::open(p);
         ASSERT_TRUE((*db)->exec("ALTER TABLE \"Contact\" ADD COLUMN \"nick\" TEXT").ok());
       },
       "matches no known version"},
      {"not a database",
       [](const std::filesystem::path& p) {
         testing::writeFile(p, std::string(4096, 'x') + "chat history?");
       },
       "not a database"},
      {"truncated header",
       [](const std::filesystem::path& p) { testing::writeFile(p, "SQLite format 3"); },
       "not a database"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto url = dir.path() / kChatStoreFileName;
    c.write(url);
    const std::string bytes = readBytes(url);
    const auto files = filesIn(dir.path());

    Recorder rec;
    auto container = makeSharedModelContainer(url, rec.options());
    ASSERT_TRUE(container.ok()) << container.error().message();
    const auto& reason = (*container)->historyUnavailableReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find(c.reasonContains), std::string::npos) << *reason;
    EXPECT_TRUE((*container)->isStoredInMemoryOnly());
    EXPECT_EQ(rec.systemLog,
              std::vector<std::string>{std::string(kHistoryUnavailableSystemLog) + *reason});
    EXPECT_EQ(rec.diagnosticLog,
              std::vector<std::string>{std::string(kHistoryUnavailableDiagnosticLog) + *reason});
    EXPECT_EQ(rec.notices, std::vector<std::string>{*reason});

    // The app runs normally on the empty in-memory store; nothing reaches the file.
    auto& ctx = *(*container)->mainContext();
    EXPECT_EQ(ctx.fetch<Chat>()->size(), 0u);
    ctx.insert(newChat("bob"));
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(readBytes(url), bytes);
    EXPECT_EQ(filesIn(dir.path()), files);

    // The next start tries the same file again and falls back again, empty.
    Recorder next;
    auto restarted = makeSharedModelContainer(url, next.options());
    ASSERT_TRUE(restarted.ok());
    EXPECT_EQ((*restarted)->historyUnavailableReason(), reason);
    EXPECT_EQ((*restarted)->mainContext()->fetch<Chat>()->size(), 0u);
    EXPECT_EQ(next.notices.size(), 1u);
    EXPECT_EQ(readBytes(url), bytes);
  }
}

TEST(ModelContainer, WithTheDiagnosticLogOffTheFailureIsStillLoggedAndNoticed) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  testing::writeFile(url, std::string(1024, 'z'));
  Recorder rec;
  auto container = makeSharedModelContainer(url, rec.options(/*diagnosticLogOn=*/false));
  ASSERT_TRUE(container.ok());
  EXPECT_TRUE((*container)->historyUnavailableReason());
  EXPECT_EQ(rec.systemLog.size(), 1u);
  EXPECT_TRUE(rec.diagnosticLog.empty());
  EXPECT_EQ(rec.notices.size(), 1u);
}

TEST(ModelContainer, AFolderInPlaceOfTheFileFallsBackToMemory) {
  TempDir dir;
  const auto url = dir.path() / kChatStoreFileName;
  std::filesystem::create_directories(url / "inside");
  Recorder rec;
  auto container = makeSharedModelContainer(url, rec.options());
  ASSERT_TRUE(container.ok());
  EXPECT_TRUE((*container)->historyUnavailableReason());
  EXPECT_TRUE(std::filesystem::is_directory(url / "inside"));
}

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ChatStoreURL, IsInTheDataFolderWhichIsCreated) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string xdgDataHome;
    std::filesystem::path want;
  };
  const std::array<Case, 3> cases{{
      {"XDG_DATA_HOME", (dir.path() / "data" / "home").string(),
       dir.path() / "data" / "home" / "kandro" / "kandro.sqlite"},
      {"empty XDG_DATA_HOME", "", dir.path() / ".local" / "share" / "kandro" / "kandro.sqlite"},
      {"relative XDG_DATA_HOME", "relative/data",
       dir.path() / ".local" / "share" / "kandro" / "kandro.sqlite"},
  }};
  ScopedEnv home("HOME", dir.path().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    auto url = chatStoreURL();
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(*url, c.want);
    EXPECT_TRUE(std::filesystem::is_directory(url->parent_path()));
  }
}

// The one test that makes the process's container: many threads ask at once
// and all get the same container, made once over the data folder's file.
TEST(SharedModelContainer, IsMadeOnceForTheProcess) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  std::atomic<int> notices{0};
  ModelContainerOptions options;
  options.historyUnavailable = [&notices](const std::string&) { ++notices; };

  std::array<std::shared_ptr<ModelContainer>, 8> seen;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      auto c = sharedModelContainer(options);
      if (c.ok()) seen[i] = *c;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  for (const auto& c : seen) EXPECT_EQ(c, seen[0]);
  EXPECT_EQ(seen[0]->storeURL(), dir.path() / "kandro" / "kandro.sqlite");
  EXPECT_TRUE(std::filesystem::exists(seen[0]->storeURL()));
  EXPECT_FALSE(historyUnavailableReason());
  EXPECT_EQ(notices.load(), 0);
  EXPECT_EQ(*sharedModelContainer(), seen[0]);
}

}  // namespace
}  // namespace kandro::store
