// The chat store against raw SQLite: inserting 100,000 messages into one chat
// and paging the newest 50 and a middle page of 50, through StorageService and
// through hand-written prepared statements over the same table layout; and the
// integrity check that every start runs, on that 100,000-message store, alone
// and as part of the whole open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/store/chat_store.h"
#include "app/store/storage_service.h"
#include "app/store/store_salvage.h"

namespace kandro::store {
namespace {

namespace fs = std::filesystem;
constexpr int kMessages = 100'000;
constexpr int kPage = 50;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

MessagePtr newMessage(const Uuid& chatId, int i) {
  auto m = KandroChatMessage::make(Uuid::random(), chatId, KandroChatMessage::MessageKind::text,
                                   "peer", i % 2 == 0, KandroChatMessage::FileState::idle,
                                   dateFromSeconds(1'700'000'000.0 + i));
  m->setBody("message number " + std::to_string(i));
  m->setMessageId("m" + std::to_string(i));
  return m;
}

struct ServiceStore {
  TempDir dir;
  std::shared_ptr<ModelContext> context;
  StorageService service;
  ChatPtr chat;

  ServiceStore() {
    context = *openChatStore(dir.path());
    service.configure(context);
    chat = service.chats().ensureChat("peer");
  }

  void fill() {
    for (int i = 0; i < kMessages; ++i)
      (void)service.messages().insertMessage(newMessage(chat->id(), i), *chat, false);
    (void)context->save();
  }
};

// The same layout written and read with plain prepared statements.
struct RawStore {
  TempDir dir;
  std::shared_ptr<ModelContext> context;  // owns the connection, creates the tables
  Database* db = nullptr;
  Uuid chatId = Uuid::random();
  std::string insertSql;
  std::string selectSql;

  RawStore() {
    context = *openChatStore(dir.path());
    db = &context->database();
    const EntityInfo& e = KandroChatMessage::entity();
    std::string cols, marks;
    for (const ColumnInfo& c : e.columns) {
      cols += (cols.empty() ? "" : ", ") + quoteIdentifier(c.name);
      marks += marks.empty() ? "?" : ", ?";
    }
    insertSql = "INSERT INTO \"KandroChatMessage\" (" + cols + ") VALUES (" + marks + ")";
    selectSql = "SELECT \"_pk\", " + cols +
                " FROM \"KandroChatMessage\" WHERE \"chatId\" = ? AND \"timestamp\" < ? "
                "ORDER BY \"timestamp\" DESC LIMIT ?";
  }

  void fill() {
    auto stmt = db->prepare(insertSql);
    (void)db->exec("BEGIN");
    const auto& columns = KandroChatMessage::entity().columns;
    for (int i = 0; i < kMessages; ++i) {
      auto m = newMessage(chatId, i);
      stmt->reset();
      int k = 1;
      for (const ColumnInfo& c : columns) (void)stmt->bind(k++, c.get(*m));
      (void)stmt->run();
    }
    (void)db->exec("COMMIT");
  }

  std::size_t page(double before) {
    auto stmt = db->prepare(selectSql);
    (void)stmt->bind(1, Value(chatId.toString()));
    (void)stmt->bind(2, Value(before));
    (void)stmt->bind(3, Value(std::int64_t{kPage}));
    const int columns = static_cast<int>(KandroChatMessage::entity().columns.size()) + 1;
    std::size_t rows = 0;
    std::vector<Value> values;
    while (stmt->step().valueOr(false)) {
      values.clear();
      for (int c = 0; c < columns; ++c) values.push_back(stmt->column(c));
      benchmark::DoNotOptimize(values.data());
      ++rows;
    }
    return rows;
  }
};

const double kMiddle = 1'700'000'000.0 + kMessages / 2.0;

void BM_ServiceInsert100k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<ServiceStore>();
    state.ResumeTiming();
    store->fill();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ServiceInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawInsert100k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<RawStore>();
    state.ResumeTiming();
    store->fill();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RawInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3);

ServiceStore& filledService() {
  // Filled once per run; destroyed (with its folder) at exit.
  static ServiceStore store;
  static const bool filled = (store.fill(), true);
  (void)filled;
  return store;
}

RawStore& filledRaw() {
  // Filled once per run; destroyed (with its folder) at exit.
  static RawStore store;
  static const bool filled = (store.fill(), true);
  (void)filled;
  return store;
}

void BM_ServicePageNewest(benchmark::State& state) {
  ServiceStore& s = filledService();
  for (auto _ : state) {
    auto rows = s.service.messages().messages(s.chat->id(), std::nullopt, kPage);
    if (rows.size() != kPage) state.SkipWithError("short page");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ServicePageNewest)->Unit(benchmark::kMicrosecond);

void BM_ServicePageMiddle(benchmark::State& state) {
  ServiceStore& s = filledService();
  for (auto _ : state) {
    auto rows = s.service.messages().messages(s.chat->id(), dateFromSeconds(kMiddle), kPage);
    if (rows.size() != kPage) state.SkipWithError("short page");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ServicePageMiddle)->Unit(benchmark::kMicrosecond);

void BM_QuickCheck100k(benchmark::State& state) {
  ServiceStore& s = filledService();
  (void)s.context->save();  // the bench store is complete before it is checked
  const fs::path file = s.dir.path() / kChatStoreFileName;
  state.counters["fileMiB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
  for (auto _ : state) {
    auto db = Database::openReadOnly(file);
    if (!db.ok() || quickCheck(**db)) state.SkipWithError("the check failed");
  }
}
BENCHMARK(BM_QuickCheck100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Open100k(benchmark::State& state) {
  TempDir dir;
  {
    ServiceStore& s = filledService();
    (void)s.context->save();  // the bench store is complete before it is copied
    auto db = Database::openReadOnly(s.dir.path() / kChatStoreFileName);
    if (!db.ok() ||
        !(*db)->exec("VACUUM INTO '" + (dir.path() / "copy.sqlite").string() + "'").ok())
      state.SkipWithError("no copy");
  }
  for (auto _ : state) {
    auto ctx = openChatStoreFile(dir.path() / "copy.sqlite");
    if (!ctx.ok()) state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_Open100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawPageNewest(benchmark::State& state) {
  RawStore& s = filledRaw();
  for (auto _ : state) {
    if (s.page(1e18) != kPage) state.SkipWithError("short page");
  }
}
BENCHMARK(BM_RawPageNewest)->Unit(benchmark::kMicrosecond);

void BM_RawPageMiddle(benchmark::State& state) {
  RawStore& s = filledRaw();
  for (auto _ : state) {
    if (s.page(kMiddle) != kPage) state.SkipWithError("short page");
  }
}
BENCHMARK(BM_RawPageMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kandro::store
