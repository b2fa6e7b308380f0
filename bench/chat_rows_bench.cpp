// What opening a chat costs as the chat grows, over the real store in a
// temporary folder. Direct chats of 1,000, 100,000 and 1,000,000 messages:
// texts both ways, every tenth a photo, and every tenth message carrying a
// reaction and one of the peer's receipts ("read", "delivered" or "played",
// each with its target time, as a store that was never pruned holds them).
//
// Every figure is a ratio measured in the same run:
// - BM_OpenChat: the list model ready for the first screen (the newest 100
//   rows built and their row maps made) at 100,000 messages, against the same
//   at 1,000 ("x_1k"); should stay at or under 1.5.
// - BM_BuildRowsPerRow: building every row of the chat, per row, at 100,000
//   messages against 1,000 ("x_1k"); should stay at or under 1.2.
// - BM_NewestPage1M: the store's newest-50 page of a 1,000,000-message chat
//   (`StorageService::fetchMessages`), in milliseconds and against a raw
//   prepared SQLite SELECT of the same 50 rows and columns ("x_raw_select").
// - BM_RawSelect10k: the raw SELECT of 10,000 rows of every column, and
//   BM_BuildRows10k against it, as earlier runs reported them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/chat/messages/message_list_builder.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/private_home.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

namespace kandro::chat {
namespace {

namespace fs = std::filesystem;
using store::KandroChatMessage;
constexpr double kBase = 1'700'000'000.0;

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// CPU milliseconds per call of `f`, over at least `minMs` and `minReps`.
template <typename F>
double msPerCall(F&& f, double minMs = 200, int minReps = 3) {
  f();  // warm the page cache and the code
  int reps = 0;
  const double start = cpuMs();
  double elapsed = 0;
  do {
    f();
    ++reps;
    elapsed = cpuMs() - start;
  } while (elapsed < minMs || reps < minReps);
  return elapsed / reps;
}

// A direct chat with `count` messages, written by SQL so that a million rows
// take seconds; the chat itself is made by the storage service.
struct ChatFixture {
  fs::path dir;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService service;
  store::ChatPtr chat;
  int count;

  explicit ChatFixture(int messages) : count(messages) {
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    context = *store::openChatStore(dir);
    service.configure(context);
    chat = service.ensureChat("peer");
    (void)context->save();
    store::Database& db = context->database();
    const std::string chatId = chat->id().toString();
    const std::string rows =
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ",
                    messages - 1);
    const std::string uuid = "printf('%08X-0000-4000-8000-%012X', i, i)";
    (void)db.exec("BEGIN");
    (void)db.exec(
        rows + fmt::format("INSERT INTO \"KandroChatMessage\" (id, chatId, kind, senderKandroId, "
                           "isOutgoing, body, fileId, fileState, timestamp, messageId, mediaType) "
                           "SELECT {}, '{}', CASE WHEN i % 10 = 0 THEN 'media' ELSE 'text' END, "
                           "CASE WHEN i % 2 = 0 THEN 'me' ELSE 'peer' END, 1 - i % 2, "
                           "CASE WHEN i % 10 = 0 THEN NULL ELSE 'message number ' || i END, "
                           "CASE WHEN i % 10 = 0 THEN 'f' || i END, 'done', {} + i, 'm' || i, "
                           "CASE WHEN i % 10 = 0 THEN 'photo' END FROM n",
                           uuid, chatId, kBase));
    // Every tenth message (offset from the photos) gets a reaction and, in
    // the older half, a receipt of the peer.
    const auto addEvents = [&](char tag, const std::string& kindTextEmoji,
                               const std::string& targetTime, const std::string& where) {
      (void)db.exec(rows +
                    fmt::format("INSERT INTO \"MessageEvent\" (id, peerKandroId, eventId, "
                                "targetMessageId, senderKandroId, kind, text, emoji, remove, "
                                "timestamp, targetTimestamp) SELECT "
                                "printf('%08X-0000-4000-{0}000-%012X', i, i), 'peer', '{0}' || i, "
                                "'m' || i, 'peer', {1}, 0, {2} + i + 1, {3} FROM n WHERE {4}",
                                tag, kindTextEmoji, kBase, targetTime, where));
    };
    addEvents('9', "'reaction', NULL, '👍'", "NULL", "i % 10 = 3");
    addEvents('A',
              "'receipt', CASE i % 30 WHEN 4 THEN 'read' WHEN 14 THEN 'delivered' "
              "ELSE 'played' END, NULL",
              fmt::format("{} + i", kBase), fmt::format("i % 10 = 4 AND i < {}", messages / 2));
    (void)db.exec("COMMIT");
  }
  ~ChatFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

ChatFixture& fixture(int messages) {
  static std::map<int, std::unique_ptr<ChatFixture>> all;
  auto& f = all[messages];
  if (!f) f = std::make_unique<ChatFixture>(messages);
  return *f;
}

void openFirstScreen(ChatFixture& f) {
  MessageListModel model;
  model.setStorage(&f.service);
  model.setSelfId("me");
  model.setChatId(QString::fromStdString(f.chat->id().toString()));
  if (model.count() != 100) std::abort();
  for (int row = 0; row < model.count(); ++row) {
    auto message = model.data(model.index(row), MessageListModel::MessageRole);
    benchmark::DoNotOptimize(message);
  }
}

std::size_t buildAll(ChatFixture& f) {
  ChatMessageList list;
  list.chat = f.chat;
  list.selfId = "me";
  list.storage = &f.service;
  auto rows = list.rows(f.count);
  benchmark::DoNotOptimize(rows.data());
  return rows.size();
}

// The newest `limit` rows of the chat read with one prepared statement:
// every column the store's fetch reads, values copied out.
std::size_t rawSelect(ChatFixture& f, std::int64_t limit) {
  const store::EntityInfo& e = KandroChatMessage::entity();
  std::string cols = store::quoteIdentifier(store::kRowKeyColumn);
  for (const store::ColumnInfo& c : e.columns) cols += ", " + store::quoteIdentifier(c.name);
  static std::map<std::int64_t, std::unique_ptr<store::Statement>> statements;
  auto& stmt = statements[limit];
  if (!stmt) {
    auto prepared = f.context->database().prepare(
        "SELECT " + cols +
        " FROM \"KandroChatMessage\" WHERE \"chatId\" = ? ORDER BY \"timestamp\" DESC LIMIT ?");
    if (!prepared.ok()) std::abort();
    stmt = std::make_unique<store::Statement>(std::move(*prepared));
  }
  stmt->reset();
  (void)stmt->bind(1, store::Value(f.chat->id().toString()));
  (void)stmt->bind(2, store::Value(limit));
  const int columns = static_cast<int>(e.columns.size()) + 1;
  std::size_t rows = 0;
  std::vector<store::Value> values;
  while (stmt->step().valueOr(false)) {
    values.clear();
    for (int c = 0; c < columns; ++c) values.push_back(stmt->column(c));
    benchmark::DoNotOptimize(values.data());
    ++rows;
  }
  return rows;
}

// Times `baseline` and `subject` (CPU ms per call, each divided by its
// `per`), and reports both under the given names with their ratio as "x_" +
// `ratioName`.
struct Measure {
  const char* name;
  std::function<void()> call;
  double per = 1;
};

void compare(benchmark::State& state, const Measure& baseline, const Measure& subject,
             const std::string& ratioName, double minMs = 200) {
  double baseMs = 0, subjectMs = 0;
  for (auto _ : state) {
    baseMs = msPerCall(baseline.call, minMs) / baseline.per;
    subjectMs = msPerCall(subject.call, minMs) / subject.per;
  }
  state.counters[baseline.name] = baseMs;
  state.counters[subject.name] = subjectMs;
  state.counters["x_" + ratioName] = subjectMs / baseMs;
}

void BM_OpenChat(benchmark::State& state) {
  ChatFixture& small = fixture(1'000);
  ChatFixture& large = fixture(100'000);
  compare(state, {"ms_1k", [&] { openFirstScreen(small); }},
          {"ms_100k", [&] { openFirstScreen(large); }}, "1k");
}
BENCHMARK(BM_OpenChat)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildRowsPerRow(benchmark::State& state) {
  ChatFixture& small = fixture(1'000);
  ChatFixture& large = fixture(100'000);
  compare(state, {"ms_per_row_1k", [&] { buildAll(small); }, double(small.count)},
          {"ms_per_row_100k", [&] { buildAll(large); }, double(large.count)}, "1k", 500);
}
BENCHMARK(BM_BuildRowsPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NewestPage1M(benchmark::State& state) {
  ChatFixture& f = fixture(1'000'000);
  compare(state,
          {"raw_select_ms",
           [&] {
             if (rawSelect(f, 50) != 50) std::abort();
           }},
          {"page_ms",
           [&] {
             auto page = f.service.fetchMessages(f.chat->id(), std::nullopt, 50);
             if (!page.ok() || page->size() != 50) std::abort();
             benchmark::DoNotOptimize(page->data());
           }},
          "raw_select");
}
BENCHMARK(BM_NewestPage1M)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuildRows10k(benchmark::State& state) {
  ChatFixture& f = fixture(10'000);
  const auto all = static_cast<std::size_t>(f.count);
  compare(state,
          {"raw_select_ms",
           [&] {
             if (rawSelect(f, f.count) != all) std::abort();
           }},
          {"build_ms",
           [&] {
             if (buildAll(f) != all) std::abort();
           }},
          "raw_select");
}
BENCHMARK(BM_BuildRows10k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::chat

int main(int argc, char** argv) {
  // The model reads the user's settings: keep them in a throwaway home.
  QTemporaryDir home;
  kandro::app::usePrivateHome(home.path());
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
