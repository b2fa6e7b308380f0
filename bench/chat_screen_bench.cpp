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
//   first compile of its QML is not counted.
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

  void turn() { kandro::bench::turnEventLoop(); }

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

  void close(QQuickItem* screen) {
    screen->deleteLater();
    for (int i = 0; i < 20; ++i) turn();
  }

  // Wall milliseconds from making the screen for `chatId` until a frame
  // was shown with rows in its list; the screen is then let go.
  double open(const QString& chatId) {
    QElapsedTimer took;
    took.start();
    QQuickItem* screen = make(chatId);
    auto& model = listOf(screen);
    untilShown(
        took, [&] { return model.count() > 0; }, "the chat showed no rows");
    const double ms = static_cast<double>(took.nsecsElapsed()) / 1e6;
    close(screen);
    return ms;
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
  double smallMs = 0, largeMs = 0;
  for (auto _ : state) {
    (void)screen.open(small);
    (void)screen.open(large);
    smallMs = largeMs = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
      smallMs = std::min(smallMs, screen.open(small));
      largeMs = std::min(largeMs, screen.open(large));
    }
  }
  state.counters["ms_1k"] = smallMs;
  state.counters["ms_100k"] = largeMs;
  state.counters["x_1k"] = largeMs / smallMs;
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
