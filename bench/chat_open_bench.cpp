// Opening a chat in the real chat screen, as a person waits for it: the
// screen made as the root window makes it when a chat is selected (a new
// ChatDetailView over the real chat view model and app state, the store in a
// temporary folder), timed from its making until the window has shown a
// frame with the chat's newest rows in its list. Direct chats of 1,000 and
// 100,000 text messages.
//
// BM_OpenChatScreen: wall milliseconds per open at 1,000 ("ms_1k") and at
// 100,000 messages ("ms_100k"), opened in turn, round after round, each side
// keeping its fastest round, and their ratio ("x_1k"); should stay at or
// under 1.5. The screen is made once for each chat before the rounds, so
// that the first compile of its QML is not counted.
//
// Runs offscreen unless a platform is chosen (QT_QPA_PLATFORM=xcb under
// `xvfb-run -a` for an X server).
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/engine_services.h"
#include "bench/support/gui_bench_main.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatDetailPlugin)

namespace {

constexpr int kSmall = 1'000;
constexpr int kLarge = 100'000;
constexpr int kRounds = 7;

// The screen's world: the fixture's view models and store, an engine given
// the services the app's start gives its own, and a window to show in.
struct Screen {
  QQmlEngine engine;
  std::unique_ptr<kandro::chat::testing::ChatDetailFixture> fixture;
  std::unique_ptr<QQmlComponent> component;
  QQuickWindow window;
  // Frames the window has shown; counted on the render thread.
  std::atomic<int> frames = 0;

  Screen() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    fixture = std::make_unique<kandro::chat::testing::ChatDetailFixture>();
    kandro::app::provideToEngine(engine, &fixture->storage());
    kandro::app::provideToEngine(engine, &fixture->marks());
    kandro::app::provideToEngine(engine, &fixture->status());
    component = std::make_unique<QQmlComponent>(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Kandro/ChatDetail/ChatDetailView.qml")));
    if (!component->isReady()) {
      std::fprintf(stderr, "chat_open_bench: %s\n", qPrintable(component->errorString()));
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

  void turn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Wall milliseconds from making the screen for `chatId` until a frame
  // was shown with rows in its list; the screen is then let go.
  double open(const QString& chatId) {
    QElapsedTimer took;
    took.start();
    QObject* made = component->createWithInitialProperties(
        {{"chatViewModel", QVariant::fromValue(fixture->chatViewModel())},
         {"appViewModel", QVariant::fromValue(fixture->appViewModel())},
         {"chatId", chatId}});
    auto* item = qobject_cast<QQuickItem*>(made);
    if (item == nullptr) std::abort();
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    auto* model = qobject_cast<kandro::chat::MessageListModel*>(
        item->property("listModel").value<QObject*>());
    if (model == nullptr) std::abort();
    while (model->count() == 0 && took.elapsed() < 60'000) turn();
    if (model->count() == 0) {
      std::fprintf(stderr, "chat_open_bench: the chat showed no rows\n");
      std::abort();
    }
    const int before = frames;
    while (frames == before && took.elapsed() < 60'000) turn();
    const double ms = static_cast<double>(took.nsecsElapsed()) / 1e6;
    item->deleteLater();
    for (int i = 0; i < 20; ++i) turn();
    return ms;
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

}  // namespace

int main(int argc, char** argv) { return kandro::bench::runGuiBenchmarks(argc, argv); }
