// Scrolling a 10,000-message chat in the real chat screen, for the resident
// memory it costs. The screen opens on the newest rows; the list is then sent
// to its top until every message is loaded (one older page each time), and
// scrolled screen by screen to the end and back to the top three times. The
// resident set size is read after opening, once everything is loaded and
// after each round; what matters is the growth over the three rounds, which
// should stay under 20 MB (the rows themselves are loaded before them).
//
// Run it under Xvfb (`xvfb-run -a chat_scroll_bench`); QT_QPA_PLATFORM=offscreen
// works too.
#include <QtQml/qqmlextensionplugin.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatDetailPlugin)

namespace {

constexpr int kMessages = 10'000;

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// One turn of the event loop as `exec` would run it: without the deferred
// deletes, the row views the list lets go of would never be freed here.
void turn() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) turn();
}

// Moves the list one screen at a time from where it is to `towardsEnd`'s
// side, letting the view build and drop its rows at every step.
void scrollThrough(QQuickItem* list, bool towardsEnd) {
  const double step = list->height() * 0.9;
  for (int guard = 0; guard < 100'000; ++guard) {
    const double y = list->property("contentY").toDouble();
    const double top =
        list->property("originY").toDouble() - list->property("topMargin").toDouble();
    const double end = list->property("contentHeight").toDouble() +
                       list->property("originY").toDouble() - list->height() +
                       list->property("bottomMargin").toDouble();
    const double next = towardsEnd ? std::min(end, y + step) : std::max(top, y - step);
    if (std::abs(next - y) < 1) return;
    list->setProperty("contentY", next);
    turn();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir home;
  kandro::app::usePrivateHome(home.path());
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  auto fixture = std::make_unique<kandro::chat::testing::ChatDetailFixture>();
  // The services the app's start gives its engine, over the fixture's store.
  kandro::app::provideToEngine(engine, &fixture->storage());
  kandro::app::provideToEngine(engine, &fixture->marks());
  kandro::app::provideToEngine(engine, &fixture->status());
  // The notifications the fixture posts for the open screen.
  kandro::app::provideToEngine(engine, &kandro::app::AppNotifications::instance());
  const QString chatId = fixture->makeChat(QStringLiteral("peer"), kMessages);

  QQuickView view(&engine, nullptr);
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(640, 560);
  view.setInitialProperties({{"chatViewModel", QVariant::fromValue(fixture->chatViewModel())},
                             {"appViewModel", QVariant::fromValue(fixture->appViewModel())},
                             {"chatId", chatId}});
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kandro/ChatDetail/ChatDetailView.qml")));
  if (view.status() != QQuickView::Ready || view.rootObject() == nullptr) {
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
  spin(1200);  // the list arms its paging 0.8 s after opening
  const double opened = residentMb();

  QElapsedTimer loading;
  loading.start();
  while (model->count() < kMessages && loading.elapsed() < 600'000) {
    const int before = model->count();
    // Away from the top and back, as a reader would: the top sentinel must
    // come into sight again.
    list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
    turn();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QElapsedTimer wait;
    wait.start();
    while (model->count() == before && wait.elapsed() < 2000) turn();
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
    scrollThrough(list, true);
    scrollThrough(list, false);
    last = residentMb();
    std::printf("round %d: %.1f MB resident, %.1f MB heap in use\n", round, last,
                static_cast<double>(mallinfo2().uordblks) / (1 << 20));
  }
  std::printf("growth over three rounds: %.1f MB\n", last - loaded);
  view.setSource(QUrl());
  fixture.reset();
  return 0;
}
