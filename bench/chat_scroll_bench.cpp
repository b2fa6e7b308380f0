// Scrolling a 10,000-message chat in the real chat screen, for the resident
// memory it costs. The screen opens on the newest rows; the list is then sent
// to its top until every message is loaded (one older page each time), and
// scrolled screen by screen to the end and back to the top three times. The
// resident set size is read after opening, once everything is loaded and
// after each round; what matters is the growth over the three rounds, which
// should stay under 20 MB (the rows themselves are loaded before them). Each
// round's time tells what the scrolling costs.
//
// Run it under Xvfb (`xvfb-run -a chat_scroll_bench`); QT_QPA_PLATFORM=offscreen
// works too.
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>

#include "app/chat/messages/message_list_model.h"
#include "bench/support/chat_screen_world.h"

namespace {

constexpr int kMessages = 10'000;

using kandro::bench::residentMb;
using kandro::bench::scrollThrough;
using kandro::bench::spinFor;
using kandro::bench::turnEventLoop;

}  // namespace

int main(int argc, char** argv) {
  kandro::bench::ChatScreenProgram program(argc, argv);
  kandro::bench::ChatScreenWorld& world = program.world;
  auto& fixture = world.fixture;
  QQuickView& view = program.view;
  const QString chatId = fixture->makeChat(QStringLiteral("peer"), kMessages);

  if (!world.load(view, chatId)) {
    std::fprintf(stderr, "chat_scroll_bench: the chat screen did not load\n");
    return 1;
  }
  view.show();
  QQuickItem* root = view.rootObject();
  auto* model =
      qobject_cast<kandro::chat::MessageListModel*>(root->property("listModel").value<QObject*>());
  auto* list = qobject_cast<QQuickItem*>(root->property("messageList").value<QObject*>());
  if (model == nullptr || list == nullptr) return 1;
  // Older pages are spaced half a second apart; a clock that moves a second
  // per look lets each trip to the top take one.
  auto fake = std::make_shared<kandro::chat::MessageSection::TimePoint>(
      kandro::chat::MessageSection::Clock::now());
  model->sources().setClock([fake] { return *fake += std::chrono::seconds(1); });
  spinFor(1200);  // the list arms its paging 0.8 s after opening
  const double opened = residentMb();

  QElapsedTimer loading;
  loading.start();
  while (model->count() < kMessages && loading.elapsed() < 600'000) {
    const int before = model->count();
    // Away from the top and back, as a reader would: the top sentinel must
    // come into sight again.
    list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
    turnEventLoop();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QElapsedTimer wait;
    wait.start();
    while (model->count() == before && wait.elapsed() < 2000) turnEventLoop();
    if (model->count() == before) break;
    if (model->count() % 1000 == 0) {
      std::printf("%d rows loaded after %.1f s, %.1f MB resident, %.1f MB heap in use\n",
                  model->count(), static_cast<double>(loading.elapsed()) / 1000.0, residentMb(),
                  static_cast<double>(mallinfo2().uordblks) / (1 << 20));
    }
  }
  if (model->count() < kMessages) {
    std::fprintf(stderr, "chat_scroll_bench: only %d rows loaded\n", model->count());
    return 1;
  }
  const double loaded = residentMb();
  if (auto* content = list->property("contentItem").value<QQuickItem*>()) {
    std::printf("row views alive: %lld\n", static_cast<long long>(content->childItems().size()));
  }
  std::printf("opened: %.1f MB resident, all %d rows loaded: %.1f MB (%.1f s)\n", opened,
              model->count(), loaded, static_cast<double>(loading.elapsed()) / 1000.0);

  double last = loaded;
  for (int round = 1; round <= 3; ++round) {
    QElapsedTimer took;
    took.start();
    scrollThrough(list, true);
    scrollThrough(list, false);
    const double seconds = static_cast<double>(took.elapsed()) / 1000.0;
    last = residentMb();
    std::printf("round %d: %.1f MB resident, %.1f MB heap in use, scrolled in %.2f s\n", round,
                last, static_cast<double>(mallinfo2().uordblks) / (1 << 20), seconds);
  }
  std::printf("growth over three rounds: %.1f MB\n", last - loaded);
  view.setSource(QUrl());
  fixture.reset();
  return 0;
}
