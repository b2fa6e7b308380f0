// `FollowedNotices`: the bus of the app's notifications that an object hears
// and posts on, connected once: the bus it is made with, or else the bus the
// QML engine that made it was given (app/client/engine_services.h). With
// neither it hears nothing and posts nowhere.
//
// Header only; its users link Qt Qml (qmlEngine()).
//
// Thread safety: main thread only, like the objects that hold one.
#pragma once

#include <functional>
#include <utility>

#include <QQmlEngine>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"

namespace kandro::app {

class FollowedNotices {
 public:
  // `connectTo` connects the holder to the signals it hears on a bus.
  explicit FollowedNotices(std::function<void(AppNotifications&)> connectTo)
      : connectTo_(std::move(connectTo)) {}
  // Hears nothing; only posts.
  FollowedNotices() = default;

  // Follows `bus`, which must outlive the holder; nothing when it is null or
  // a bus is followed already.
  void follow(AppNotifications* bus) {
    if (bus == nullptr || bus_ != nullptr) return;
    bus_ = bus;
    if (connectTo_) connectTo_(*bus);
  }
  // Follows the bus of the engine that made `made` (its classBegin()).
  void followEngineOf(const QObject* made) {
    follow(providedByEngine<AppNotifications>(qmlEngine(made)));
  }

  // The bus followed; null before.
  AppNotifications* bus() const { return bus_; }
  // post() on the bus followed; nothing before.
  void post(std::function<void(AppNotifications&)> emitter) const {
    if (bus_ != nullptr) bus_->post(std::move(emitter));
  }

 private:
  std::function<void(AppNotifications&)> connectTo_;
  AppNotifications* bus_ = nullptr;
};

}  // namespace kandro::app
