// The real chat screen for the benchmarks over it: the QML plugins it is
// made of, the fixture's view models and store, an engine given the services
// the app's start gives its own, and the event loop turned as `exec` would
// turn it. Main thread only.
#pragma once

#include <QtQml/qqmlextensionplugin.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include "app/chat/detail/chat_detail_fixture.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/library/library_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessagesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ComposerPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatDetailPlugin)

namespace kandro::bench {

inline QUrl chatScreenUrl() {
  return QUrl(QStringLiteral("qrc:/qt/qml/Kandro/ChatDetail/ChatDetailView.qml"));
}

// Made after the application object, destroyed before it.
struct ChatScreenWorld {
  ChatScreenWorld() : fixture(std::make_unique<chat::testing::ChatDetailFixture>()) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The services the app's start gives its engine, over the fixture's store.
    app::provideToEngine(engine, &fixture->storage());
    app::provideToEngine(engine, &fixture->marks());
    app::provideToEngine(engine, &fixture->status());
    // The notifications the fixture posts for the open screen.
    app::provideToEngine(engine, &app::AppNotifications::instance());
    library::giveLibraryStandIns(engine);
    app::giveServices(
        engine, std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{}));
    app::giveServices(engine, std::make_unique<chat::ChatDetailServices>(nullptr));
    app::giveServices(engine, std::make_unique<chat::ChatSettingsServices>(nullptr));
    app::giveServices(engine, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(engine, std::make_unique<chat::SharedContentServices>(nullptr));
    app::giveServices(engine, std::make_unique<contacts::ContactsServices>(fixture->storage()));
  }

  // What the root window gives a chat screen it makes for `chatId`.
  QVariantMap propertiesFor(const QString& chatId) const {
    return {{"chatViewModel", QVariant::fromValue(fixture->chatViewModel())},
            {"appViewModel", QVariant::fromValue(fixture->appViewModel())},
            {"chatId", chatId}};
  }

  // The chat screen for `chatId` as `view`'s root; false when it did not load.
  bool load(QQuickView& view, const QString& chatId) const {
    view.setInitialProperties(propertiesFor(chatId));
    view.setSource(chatScreenUrl());
    return view.status() == QQuickView::Ready && view.rootObject() != nullptr;
  }

  QQmlEngine engine;
  std::unique_ptr<chat::testing::ChatDetailFixture> fixture;
};

// The main of a program over the chat screen: line-buffered output, a
// throwaway home (the screen reads and writes the user's settings and
// folders), the application, the world and a 640 x 560 view that sizes the
// screen to itself, not yet shown.
struct ChatScreenProgram {
  ChatScreenProgram(int& argc, char** argv) : app(argc, argv), view(&world.engine, nullptr) {
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(640, 560);
  }

  struct PrivateHome {
    PrivateHome() {
      std::setvbuf(stdout, nullptr, _IOLBF, 0);
      kandro::app::usePrivateHome(folder.path());
    }
    QTemporaryDir folder;
  } home;
  QGuiApplication app;
  ChatScreenWorld world;
  QQuickView view;
};

inline double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// One turn of the event loop as `exec` would run it: without the deferred
// deletes, the row views the list lets go of would never be freed here.
inline void turnEventLoop() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns the event loop with `turn` for `ms` milliseconds.
template <typename Turn = void (*)()>
void spinFor(int ms, Turn turn = turnEventLoop) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) turn();
}

// Moves the list one screen at a time from where it is to `towardsEnd`'s
// side, letting the view build and drop its rows at every step (a `turn`).
template <typename Turn = void (*)()>
void scrollThrough(QQuickItem* list, bool towardsEnd, Turn turn = turnEventLoop) {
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

}  // namespace kandro::bench
