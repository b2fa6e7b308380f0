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
//   messages against 1,000 ("x_1k"); should stay at or under 1.2. A build
//   of the large chat takes most of a second, so the two are timed in many
//   short rounds.
// - BM_NewestPage1M: the store's newest-50 page of a 1,000,000-message chat
//   (`StoredMessages::fetchMessages`), in milliseconds and against a raw
//   prepared SQLite SELECT of the same 50 rows and columns ("x_raw_select").
// - BM_RawSelect10k: the raw SELECT of 10,000 rows of every column, and
//   BM_BuildRows10k against it, as earlier runs reported them.
// - BM_PageToTop10k: the list model of a 10,000-message chat paged from its
//   first screen to the top (100 older rows per page), against building all
//   its rows once ("x_build_all").
// - BM_OpenFormattedGroup: a 10,000-message group chat of five members whose
//   texts carry a bold run, a link, a quote block and a spoiler, with
//   reactions from three members on every tenth message: the first screen
//   (the newest 100 rows built, their row maps made and every row's text laid
//   out by the text item offscreen) against the same chat with the same
//   texts and no formatting ("x_plain"), and the heap that first screen holds
//   ("x_plain_heap").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include <malloc.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/messages/message_list_model.h"
#include "app/platform/private_home.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"
#include "app/text/formatted_text_item.h"
#include "bench/support/gui_bench_main.h"

namespace kandro::chat {
namespace {

namespace fs = std::filesystem;
using store::KandroChatMessage;
constexpr double kBase = 1'700'000'000.0;

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// CPU milliseconds per call of `f`, over at least `minMs` and `minReps`;
// `warm`: one call first, untimed, to warm the page cache and the code.
template <typename F>
double msPerCall(F&& f, double minMs = 200, int minReps = 3, bool warm = true) {
  if (warm) f();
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

// What the chat holds besides its size.
enum class Shape {
  direct,          // texts "message number <i>", every tenth a photo
  groupPlain,      // five members, three-line texts, reactions of three
  groupFormatted,  // the same texts with bold, link, quote and spoiler
};

// The three-line text of the group chats and its formatting: "Bold start" in
// bold, "site" a link, the second line a quote, "secret" a spoiler.
constexpr const char* kGroupBody =
    "'Bold start, see site.' || char(10) || 'A quoted line' || char(10) || 'the secret ' || i";
constexpr const char* kGroupEntities =
    R"('[{"type":"bold","offset":0,"length":10},)"
    R"({"type":"link","offset":16,"length":4,"url":"https://example.com/start"},)"
    R"({"type":"quote","offset":22,"length":13},{"type":"spoiler","offset":40,"length":6}]')";

// A chat with `count` messages, written by SQL so that a million rows take
// seconds; the chat itself is made by the storage service.
struct ChatFixture {
  fs::path dir;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService service;
  store::ChatPtr chat;
  int count;

  explicit ChatFixture(int messages, Shape shape = Shape::direct) : count(messages) {
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    context = *store::openChatStore(dir);
    service.configure(context);
    const bool group = shape != Shape::direct;
    chat = group ? service.chats().ensureRoomChat("bench-room", store::ChatKind::group)
                 : service.chats().ensureChat("peer");
    (void)context->save();
    store::Database& db = context->database();
    const std::string chatId = chat->id().toString();
    const std::string rows =
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ",
                    messages - 1);
    const std::string uuid = "printf('%08x-0000-4000-8000-%012x', i, i)";
    (void)db.exec("BEGIN");
    if (group) {
      (void)db.exec(
          rows + fmt::format("INSERT INTO \"KandroChatMessage\" (id, chatId, kind, senderKandroId, "
                             "isOutgoing, body, entitiesJSON, timestamp, messageId) "
                             "SELECT {}, '{}', 'text', CASE i % 5 WHEN 0 THEN 'me' ELSE 'm' || "
                             "(i % 5) END, CASE i % 5 WHEN 0 THEN 1 ELSE 0 END, {}, {}, {} + i, "
                             "'m' || i FROM n",
                             uuid, chatId, kGroupBody,
                             shape == Shape::groupFormatted ? kGroupEntities : "NULL", kBase));
    } else {
      (void)db.exec(
          rows +
          fmt::format("INSERT INTO \"KandroChatMessage\" (id, chatId, kind, senderKandroId, "
                      "isOutgoing, body, fileId, fileState, timestamp, messageId, mediaType) "
                      "SELECT {}, '{}', CASE WHEN i % 10 = 0 THEN 'media' ELSE 'text' END, "
                      "CASE WHEN i % 2 = 0 THEN 'me' ELSE 'peer' END, 1 - i % 2, "
                      "CASE WHEN i % 10 = 0 THEN NULL ELSE 'message number ' || i END, "
                      "CASE WHEN i % 10 = 0 THEN 'f' || i END, 'done', {} + i, 'm' || i, "
                      "CASE WHEN i % 10 = 0 THEN 'photo' END FROM n",
                      uuid, chatId, kBase));
    }
    // Every tenth message (offset from the photos) gets a reaction and, in
    // the older half, a receipt of the peer.
    const auto addEvents = [&](char tag, const std::string& kindTextEmoji,
                               const std::string& targetTime, const std::string& where,
                               const std::string& sender = "peer") {
      (void)db.exec(rows +
                    fmt::format("INSERT INTO \"MessageEvent\" (id, peerKandroId, eventId, "
                                "targetMessageId, senderKandroId, kind, text, emoji, remove, "
                                "timestamp, targetTimestamp) SELECT "
                                "printf('%08X-0000-4000-{0}000-%012X', i, i), '{5}', '{0}' || i, "
                                "'m' || i, '{5}', {1}, 0, {2} + i + 1, {3} FROM n WHERE {4}",
                                tag, kindTextEmoji, kBase, targetTime, where, sender));
    };
    if (group) {
      addEvents('B', "'reaction', NULL, '👍'", "NULL", "i % 10 = 3", "m1");
      addEvents('C', "'reaction', NULL, '🎉'", "NULL", "i % 10 = 3", "m2");
      addEvents('D', "'reaction', NULL, '👍'", "NULL", "i % 10 = 3", "m3");
      (void)db.exec("COMMIT");
      return;
    }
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

ChatFixture& fixture(int messages, Shape shape = Shape::direct) {
  static std::map<std::pair<int, Shape>, std::unique_ptr<ChatFixture>> all;
  auto& f = all[{messages, shape}];
  if (!f) f = std::make_unique<ChatFixture>(messages, shape);
  return *f;
}

void openFirstScreen(ChatFixture& f) {
  MessageListModel model;
  model.sources().setStorage(&f.service);
  model.setSelfId("me");
  model.setChatId(QString::fromStdString(f.chat->id().toString()));
  if (model.count() != 100) std::abort();
  for (int row = 0; row < model.count(); ++row) {
    auto message = model.data(model.index(row), MessageListModel::MessageRole);
    benchmark::DoNotOptimize(message);
  }
}

// The first screen as the chat screen makes it: the newest 100 rows with
// their row maps, and each row's text laid out by a text item. The model and
// the items are the caller's, so that the heap they hold can be read.
using TextItems = std::vector<std::unique_ptr<text::FormattedTextItem>>;
void openFirstScreenWithText(ChatFixture& f, MessageListModel& model, TextItems& items) {
  model.sources().setStorage(&f.service);
  model.setSelfId("me");
  model.setChatId(QString::fromStdString(f.chat->id().toString()));
  if (model.count() != 100) std::abort();
  for (int row = 0; row < model.count(); ++row) {
    const QVariantMap message = model.data(model.index(row), MessageListModel::MessageRole).toMap();
    auto item = std::make_unique<text::FormattedTextItem>();
    item->setMaximumWidth(400);
    item->setEntities(message.value("entities").toList());
    item->setText(message.value("body").toString());
    if (item->implicitHeight() <= 0) std::abort();
    items.push_back(std::move(item));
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
// `ratioName`. The two are timed in turn, round after round, and each keeps
// its fastest round: on a shared machine a burst of load then slows a round
// of one side, not the ratio. Each round lasts at least `minMs` per side;
// the default is a few long rounds, and `Rounds::many` takes short ones
// (one call at least) for calls that take long and vary with the load.
struct Measure {
  const char* name;
  std::function<void()> call;
  double per = 1;
};
struct Rounds {
  int count = 3;
  double minMs = 200;
  int minReps = 3;
  static Rounds many() { return {12, 100, 1}; }
};

void compare(benchmark::State& state, const Measure& baseline, const Measure& subject,
             const std::string& ratioName, Rounds rounds = {}) {
  double baseMs = 0, subjectMs = 0;
  for (auto _ : state) {
    baseMs = subjectMs = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds.count; ++round) {
      const bool warm = round == 0;
      baseMs = std::min(
          baseMs, msPerCall(baseline.call, rounds.minMs, rounds.minReps, warm) / baseline.per);
      subjectMs = std::min(
          subjectMs, msPerCall(subject.call, rounds.minMs, rounds.minReps, warm) / subject.per);
    }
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
          {"ms_per_row_100k", [&] { buildAll(large); }, double(large.count)}, "1k", Rounds::many());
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
             auto page = f.service.messages().fetchMessages(f.chat->id(), std::nullopt, 50);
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

// Opens the chat in a list model and takes older pages until every message
// is shown, with a clock that lets each page through at once.
void pageToTop(ChatFixture& f) {
  MessageListModel model;
  auto clock = MessageSection::Clock::now();
  model.sources().setClock([&clock] { return clock += std::chrono::seconds(1); });
  model.sources().setStorage(&f.service);
  model.setSelfId("me");
  model.setChatId(QString::fromStdString(f.chat->id().toString()));
  while (model.count() < f.count) {
    const int before = model.count();
    model.loadOlder();
    if (model.count() == before) std::abort();
  }
}

void BM_PageToTop10k(benchmark::State& state) {
  ChatFixture& f = fixture(10'000);
  compare(state,
          {"build_all_ms",
           [&] {
             if (buildAll(f) != static_cast<std::size_t>(f.count)) std::abort();
           }},
          {"page_to_top_ms", [&] { pageToTop(f); }}, "build_all");
}
BENCHMARK(BM_PageToTop10k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenFormattedGroup(benchmark::State& state) {
  ChatFixture& plain = fixture(10'000, Shape::groupPlain);
  ChatFixture& formatted = fixture(10'000, Shape::groupFormatted);
  const auto open = [](ChatFixture& f) {
    MessageListModel model;
    TextItems items;
    openFirstScreenWithText(f, model, items);
  };
  compare(state, {"ms_plain", [&] { open(plain); }}, {"ms_formatted", [&] { open(formatted); }},
          "plain");
  // The heap the first screen holds while it is shown.
  const auto heldMb = [](ChatFixture& f) {
    malloc_trim(0);
    const auto before = mallinfo2().uordblks;
    MessageListModel model;
    TextItems items;
    openFirstScreenWithText(f, model, items);
    return static_cast<double>(mallinfo2().uordblks - before) / (1 << 20);
  };
  const double plainMb = heldMb(plain);
  const double formattedMb = heldMb(formatted);
  state.counters["heap_mb_plain"] = plainMb;
  state.counters["heap_mb_formatted"] = formattedMb;
  state.counters["x_plain_heap"] = formattedMb / plainMb;
}
BENCHMARK(BM_OpenFormattedGroup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::chat

int main(int argc, char** argv) { return kandro::bench::runGuiBenchmarks(argc, argv); }
