// The rows of a 10,000-message chat: building them all with the message list
// builder, and opening the chat (the list model ready for the first screen:
// the newest 100 rows built and their row maps made), both over the real
// store in a temporary folder. Each is reported in CPU milliseconds and as a
// ratio to a raw SQLite SELECT of the same 10,000 rows measured in the same
// run ("x_raw_select").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <string>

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
constexpr int kMessages = 10'000;
constexpr double kBase = 1'700'000'000.0;

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A direct chat of 10,000 messages: texts both ways, every tenth a photo,
// reactions on some, and the peer's receipts up to the middle.
struct ChatFixture {
  fs::path dir;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService service;
  store::ChatPtr chat;

  ChatFixture() {
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    context = *store::openChatStore(dir);
    service.configure(context);
    chat = service.ensureChat("peer");
    for (int i = 0; i < kMessages; ++i) {
      const bool photo = i % 10 == 0;
      auto m = KandroChatMessage::make(
          store::Uuid::random(), chat->id(),
          photo ? KandroChatMessage::MessageKind::media : KandroChatMessage::MessageKind::text,
          i % 2 == 0 ? "me" : "peer", i % 2 == 0, KandroChatMessage::FileState::done,
          store::dateFromSeconds(kBase + i));
      m->setMessageId("m" + std::to_string(i));
      if (photo) {
        m->setMediaType("photo");
        m->setFileId("f" + std::to_string(i));
      } else {
        m->setBody("message number " + std::to_string(i));
      }
      (void)service.insertMessage(m, *chat, false);
      if (i % 7 == 0) {
        auto r = store::MessageEvent::make("peer", "r" + std::to_string(i), "m" + std::to_string(i),
                                           "peer", "reaction", std::nullopt, "👍", false,
                                           store::dateFromSeconds(kBase + i + 1));
        context->insert(r);
      }
    }
    auto receipt =
        store::MessageEvent::make("peer", "rc", "m5000", "peer", "receipt", "read", std::nullopt,
                                  false, store::dateFromSeconds(kBase + 5001));
    receipt->setTargetTimestamp(store::dateFromSeconds(kBase + 5000));
    context->insert(receipt);
    (void)context->save();
  }
  ~ChatFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

ChatFixture& fixture() {
  static ChatFixture f;
  return f;
}

// The same 10,000 rows read with one prepared statement, every column.
std::size_t rawSelect(ChatFixture& f) {
  const store::EntityInfo& e = KandroChatMessage::entity();
  std::string cols;
  for (const store::ColumnInfo& c : e.columns) {
    cols += (cols.empty() ? "" : ", ") + store::quoteIdentifier(c.name);
  }
  auto stmt = f.context->database().prepare("SELECT " + cols +
                                            " FROM \"KandroChatMessage\" WHERE \"chatId\" = ? "
                                            "ORDER BY \"timestamp\" DESC LIMIT ?");
  (void)stmt->bind(1, store::Value(f.chat->id().toString()));
  (void)stmt->bind(2, store::Value(std::int64_t{kMessages}));
  const int columns = static_cast<int>(e.columns.size());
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

// CPU milliseconds of one raw SELECT, averaged once per run.
double baselineMs() {
  static const double ms = [] {
    ChatFixture& f = fixture();
    rawSelect(f);  // warm the page cache
    constexpr int kReps = 20;
    const double start = cpuMs();
    for (int i = 0; i < kReps; ++i) rawSelect(f);
    return (cpuMs() - start) / kReps;
  }();
  return ms;
}

void report(benchmark::State& state, double startMs) {
  const double perIteration = (cpuMs() - startMs) / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = perIteration;
  state.counters["raw_select_ms"] = baselineMs();
  state.counters["x_raw_select"] = perIteration / baselineMs();
}

void BM_RawSelect10k(benchmark::State& state) {
  ChatFixture& f = fixture();
  const double start = cpuMs();
  for (auto _ : state) {
    if (rawSelect(f) != kMessages) state.SkipWithError("short select");
  }
  report(state, start);
}
BENCHMARK(BM_RawSelect10k)->Unit(benchmark::kMillisecond);

void BM_BuildRows10k(benchmark::State& state) {
  ChatFixture& f = fixture();
  ChatMessageList list;
  list.chat = f.chat;
  list.selfId = "me";
  list.storage = &f.service;
  const double start = cpuMs();
  for (auto _ : state) {
    auto rows = list.rows(kMessages);
    if (rows.size() != kMessages) state.SkipWithError("short rows");
    benchmark::DoNotOptimize(rows.data());
  }
  report(state, start);
}
BENCHMARK(BM_BuildRows10k)->Unit(benchmark::kMillisecond);

void BM_OpenChatFirstScreen(benchmark::State& state) {
  ChatFixture& f = fixture();
  const QString chatId = QString::fromStdString(f.chat->id().toString());
  const double start = cpuMs();
  for (auto _ : state) {
    MessageListModel model;
    model.setStorage(&f.service);
    model.setSelfId("me");
    model.setChatId(chatId);
    if (model.count() != 100) state.SkipWithError("first screen is not 100 rows");
    for (int row = 0; row < model.count(); ++row) {
      auto message = model.data(model.index(row), MessageListModel::MessageRole);
      benchmark::DoNotOptimize(message);
    }
  }
  report(state, start);
}
BENCHMARK(BM_OpenChatFirstScreen)->Unit(benchmark::kMillisecond);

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
