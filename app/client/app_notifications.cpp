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
  if (QThread::currentThread() == thread()) {
    emitter(*this);
    return;
  }
  QMetaObject::invokeMethod(
      this, [emitter = std::move(emitter), this]() { emitter(*this); }, Qt::QueuedConnection);
}

void AppNotifications::postToProcess(std::function<void(AppNotifications&)> emitter) {
  instance().post(std::move(emitter));
}

}  // namespace kandro::app
