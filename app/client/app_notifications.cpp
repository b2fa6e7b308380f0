#include "app/client/app_notifications.h"

#include <QCoreApplication>
#include <QThread>

namespace kandro::app {

AppNotifications& AppNotifications::instance() {
  static AppNotifications* bus = [] {
    auto* b = new AppNotifications();
    // Created on whatever thread asked first; it belongs to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      b->moveToThread(app->thread());
    }
    return b;
  }();
  return *bus;
}

void AppNotifications::post(std::function<void(AppNotifications&)> emitter) {
  AppNotifications& bus = instance();
  if (QThread::currentThread() == bus.thread()) {
    emitter(bus);
    return;
  }
  QMetaObject::invokeMethod(
      &bus, [emitter = std::move(emitter), &bus]() { emitter(bus); }, Qt::QueuedConnection);
}

}  // namespace kandro::app
