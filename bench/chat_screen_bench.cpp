// Opening a chat and sending in it in the real chat screen, as a person
// waits for them: the screen made as the root window makes it when a chat is
// selected (a new ChatDetailView over the real chat view model and app state,
// the store in a temporary folder, the SDK client a stand-in that takes every
// send). Direct chats of 1,000 and 100,000 text messages.
//
// Every figure is a ratio measured in the same run, the two chats taken in
// turn, round after round:
// - BM_OpenChatScreen: wall milliseconds from the screen's making until the
//   window has shown a frame with the chat's newest rows in its list, at
//   1,000 ("ms_1k") and 100,000 messages ("ms_100k"), each side keeping its
//   fastest round, and their ratio ("x_1k"); should stay at or under 1.5.
//   The screen is made once for each chat before the rounds, so that the
//   first compile of its QML is not counted. Over the same opens: the
//   longest single turn of the main thread in it ("turn_ms_1k",
//   "turn_ms_100k"; the screen's making counts as one turn, as it is one
//   where the root window makes it), the main thread's CPU milliseconds
//   ("cpu_ms_1k", "cpu_ms_100k") and the longest turn of letting the screen
//   go ("close_turn_ms_1k", "close_turn_ms_100k"), each the fastest round.
// - BM_SendInOpenChat: with the screen open, wall milliseconds from the
//   composed text's send (`sendComposedMessage`) until the window has shown
//   a frame with its row at the end of the list: the median of a round of
//   sends, each side keeping its fastest round, at 1,000 ("ms_1k") and
//   100,000 messages ("ms_100k"), and their ratio ("x_1k"); should stay at or
//   under 1.2. The same until the row is in the list model, before any frame
//   ("row_ms_1k", "row_ms_100k", "x_row_1k"): the frame waits for the render
//   loop's turn, which steps the first figures by whole frames.
//
// Runs offscreen unless a platform is chosen (QT_QPA_PLATFORM=xcb under
// `xvfb-run -a` for an X server).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <time.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/chat/messages/message_list_model.h"
#include "bench/support/chat_screen_world.h"
#include "bench/support/gui_bench_main.h"

namespace {

constexpr int kSmall = 1'000;
constexpr int kLarge = 100'000;
constexpr int kRounds = 7;
constexpr int kSendRounds = 5;
constexpr int kSendsPerRound = 40;

// CPU milliseconds the calling thread has used.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall milliseconds since `t` started.
double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The screen's world: the fixture's view models and store, an engine given
// the services the app's start gives its own, and a window to show in.
struct Screen {
  kandro::bench::ChatScreenWorld world;
  std::unique_ptr<kandro::chat::testing::ChatDetailFixture>& fixture = world.fixture;
  std::unique_ptr<QQmlComponent> component;
  QQuickWindow window;
  // Frames the window has shown; counted on the render thread.
  std::atomic<int> frames = 0;
  // Texts sent so far, each one named by its number.
  int sent = 0;

  Screen() {
    component = std::make_unique<QQmlComponent>(&world.engine, kandro::bench::chatScreenUrl());
    if (!component->isReady()) {
      std::fprintf(stderr, "chat_screen_bench: %s\n", qPrintable(component->errorString()));
      std::abort();
    }
    QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
    window.resize(640, 560);
    window.show();
  }
  ~Screen() {
    component.reset();
    fixture.reset();
  }

  // The longest turn since it was last set to 0, in wall milliseconds.
  double longestTurnMs = 0;

  void turn() {
    QElapsedTimer t;
    t.start();
    kandro::bench::turnEventLoop();
    longestTurnMs = std::max(longestTurnMs, msSince(t));
  }

  // The screen for `chatId`, shown in the window.
  QQuickItem* make(const QString& chatId) {
    QObject* made = component->createWithInitialProperties(world.propertiesFor(chatId));
    auto* item = qobject_cast<QQuickItem*>(made);
    if (item == nullptr) std::abort();
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    return item;
  }

  static kandro::chat::MessageListModel& listOf(QQuickItem* screen) {
    auto* model = qobject_cast<kandro::chat::MessageListModel*>(
        screen->property("listModel").value<QObject*>());
    if (model == nullptr) std::abort();
    return *model;
  }

  // Turns the event loop until `done` holds and then until the window has
  // shown a frame after that; the wall milliseconds of `took` when `done`
  // first held.
  template <typename Done>
  double untilShown(const QElapsedTimer& took, Done&& done, const char* what) {
    while (!done() && took.elapsed() < 60'000) turn();
    if (!done()) {
      std::fprintf(stderr, "chat_screen_bench: %s\n", what);
      std::abort();
    }
    const double doneMs = static_cast<double>(took.nsecsElapsed()) / 1e6;
    const int before = frames;
    while (frames == before && took.elapsed() < 60'000) turn();
    return doneMs;
  }

  // Lets the screen go; the longest turn of it, in wall milliseconds.
  double close(QQuickItem* screen) {
    longestTurnMs = 0;
    screen->deleteLater();
    for (int i = 0; i < 20; ++i) turn();
    return longestTurnMs;
  }

  // One open of a chat, in milliseconds: wall time from making the screen
  // until a frame was shown with rows in its list, the longest turn and the
  // main thread's CPU time over it, and the longest turn of letting it go.
  struct OpenTimes {
    double wallMs, longestTurnMs, cpuMs, closeTurnMs;
  };
  OpenTimes open(const QString& chatId) {
    const double cpuStart = threadCpuMs();
    QElapsedTimer took;
    took.start();
    QQuickItem* screen = make(chatId);
    longestTurnMs = msSince(took);
    auto& model = listOf(screen);
    untilShown(
        took, [&] { return model.count() > 0; }, "the chat showed no rows");
    OpenTimes times{msSince(took), longestTurnMs, threadCpuMs() - cpuStart, 0};
    times.closeTurnMs = close(screen);
    return times;
  }

  // The medians of `kSendsPerRound` sends in the open `screen`, in wall
  // milliseconds from the send: until its row was in the list, and until a
  // frame showed it.
  struct SendTimes {
    double rowMs, shownMs;
  };
  SendTimes sendRound(QQuickItem* screen) {
    auto& model = listOf(screen);
    QObject* vm = fixture->chatViewModel();
    std::vector<double> rowMs, shownMs;
    for (int i = 0; i < kSendsPerRound; ++i) {
      const QString text = QStringLiteral("sent %1").arg(++sent);
      QMetaObject::invokeMethod(vm->property("composer").value<QObject*>(), "setInputText",
                                Q_ARG(QString, text));
      QElapsedTimer took;
      took.start();
      QMetaObject::invokeMethod(vm->property("composer").value<QObject*>(), "sendComposedMessage");
      rowMs.push_back(untilShown(
          took,
          [&] {
            const int last = model.count() - 1;
            return last >= 0 &&
                   model.data(model.index(last), kandro::chat::MessageListModel::MessageRole)
                           .toMap()
                           .value("body")
                           .toString() == text;
          },
          "a sent text showed no row"));
      shownMs.push_back(static_cast<double>(took.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double>& v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    return {median(rowMs), median(shownMs)};
  }
};

void BM_OpenChatScreen(benchmark::State& state) {
  Screen screen;
  const QString small = screen.fixture->makeChat(QStringLiteral("small"), kSmall);
  const QString large = screen.fixture->makeChat(QStringLiteral("large"), kLarge);
  constexpr double kNone = std::numeric_limits<double>::infinity();
  Screen::OpenTimes smallBest{}, largeBest{};
  const auto keepFastest = [](Screen::OpenTimes& best, const Screen::OpenTimes& times) {
    best.wallMs = std::min(best.wallMs, times.wallMs);
    best.longestTurnMs = std::min(best.longestTurnMs, times.longestTurnMs);
    best.cpuMs = std::min(best.cpuMs, times.cpuMs);
    best.closeTurnMs = std::min(best.closeTurnMs, times.closeTurnMs);
  };
  for (auto _ : state) {
    (void)screen.open(small);
    (void)screen.open(large);
    smallBest = largeBest = {kNone, kNone, kNone, kNone};
    for (int round = 0; round < kRounds; ++round) {
      keepFastest(smallBest, screen.open(small));
      keepFastest(largeBest, screen.open(large));
    }
  }
  state.counters["ms_1k"] = smallBest.wallMs;
  state.counters["ms_100k"] = largeBest.wallMs;
  state.counters["x_1k"] = largeBest.wallMs / smallBest.wallMs;
  state.counters["turn_ms_1k"] = smallBest.longestTurnMs;
  state.counters["turn_ms_100k"] = largeBest.longestTurnMs;
  state.counters["cpu_ms_1k"] = smallBest.cpuMs;
  state.counters["cpu_ms_100k"] = largeBest.cpuMs;
  state.counters["close_turn_ms_1k"] = smallBest.closeTurnMs;
  state.counters["close_turn_ms_100k"] = largeBest.closeTurnMs;
}
BENCHMARK(BM_OpenChatScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SendInOpenChat(benchmark::State& state) {
  Screen screen;
  const QString small = screen.fixture->makeChat(QStringLiteral("small"), kSmall);
  const QString large = screen.fixture->makeChat(QStringLiteral("large"), kLarge);
  constexpr double kNone = std::numeric_limits<double>::infinity();
  Screen::SendTimes smallBest{}, largeBest{};
  for (auto _ : state) {
    smallBest = largeBest = {kNone, kNone};
    for (int round = 0; round < kSendRounds; ++round) {
      for (const auto& [chat, best] :
           {std::pair{&small, &smallBest}, std::pair{&large, &largeBest}}) {
        QQuickItem* shown = screen.make(*chat);
        QElapsedTimer took;
        took.start();
        auto& model = Screen::listOf(shown);
        (void)screen.untilShown(
            took, [&] { return model.count() > 0; }, "the chat showed no rows");
        const Screen::SendTimes times = screen.sendRound(shown);
        best->rowMs = std::min(best->rowMs, times.rowMs);
        best->shownMs = std::min(best->shownMs, times.shownMs);
        screen.close(shown);
      }
    }
  }
  state.counters["ms_1k"] = smallBest.shownMs;
  state.counters["ms_100k"] = largeBest.shownMs;
  state.counters["x_1k"] = largeBest.shownMs / smallBest.shownMs;
  state.counters["row_ms_1k"] = smallBest.rowMs;
  state.counters["row_ms_100k"] = largeBest.rowMs;
  state.counters["x_row_1k"] = largeBest.rowMs / smallBest.rowMs;
}
BENCHMARK(BM_SendInOpenChat)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kandro::bench::runGuiBenchmarks(argc, argv); }
