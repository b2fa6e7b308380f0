// `FollowedNotices`: the app's notifications that an account screen object
// hears, connected once: to the bus it is made with, or else to the bus the
// QML engine that made it was given (app/client/engine_services.h). With
// neither it hears nothing.
//
// Thread safety: main thread only, like the objects that hold one.
#pragma once

#include <functional>
#include <utility>

#include <QQmlEngine>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"

namespace kandro::account {

class FollowedNotices {
 public:
  // `connectTo` connects the holder to the signals it hears on a bus.
  explicit FollowedNotices(std::function<void(app::AppNotifications&)> connectTo)
      : connectTo_(std::move(connectTo)) {}

  // Follows `bus`, which must outlive the holder; nothing when it is null or
  // a bus is followed already.
  void follow(app::AppNotifications* bus) {
    if (bus == nullptr || following_) return;
    following_ = true;
    connectTo_(*bus);
  }
  // Follows the bus of the engine that made `made` (its classBegin()).
  void followEngineOf(const QObject* made) {
    follow(app::providedByEngine<app::AppNotifications>(qmlEngine(made)));
  }

 private:
  std::function<void(app::AppNotifications&)> connectTo_;
  bool following_ = false;
};

}  // namespace kandro::account
