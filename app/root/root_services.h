// `RootServices`: what the main window's root takes from the app, as
// `RootServices` in QML: the store a clicked notification's chat is found or
// made in, the app language whose changes the root hands to the SDK, the
// group links the app is opened with, and the platform's pieces: the stall
// meter, the desktop notifications (the dock badge, the clicked chat) and the
// media auto-download rules whose network watch the root starts. One is made
// for each engine by whoever builds it (app::giveServices,
// app/client/qml_services.h); the root view hands it to its `RootViewModel`.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kandro::app {
class AppLanguageObserver;
class PushNotificationService;
}  // namespace kandro::app

namespace kandro::diagnostics {
class StallMeter;
}

namespace kandro::media {
class SystemMediaAutoDownload;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::root {

class OpenedGroupLink;

class RootServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // The platform's pieces; a root goes without each one that is null (a
  // test's: nothing is measured, no badge is written, no network watched).
  struct Platform {
    diagnostics::StallMeter* stallMeter = nullptr;
    app::PushNotificationService* desktopNotifications = nullptr;
    media::SystemMediaAutoDownload* autoDownload = nullptr;
  };

  // All must outlive the engine these are given to.
  RootServices(store::StorageService& storage, app::AppLanguageObserver& language,
               OpenedGroupLink& groupLinks, Platform platform)
      : storage_(storage), language_(language), groupLinks_(groupLinks), platform_(platform) {}
  // Without the platform's pieces.
  RootServices(store::StorageService& storage, app::AppLanguageObserver& language,
               OpenedGroupLink& groupLinks)
      : RootServices(storage, language, groupLinks, Platform{}) {}

  // The ones `engine` was given.
  static RootServices* create(QQmlEngine* engine, QJSEngine*);

  store::StorageService& storage() const { return storage_; }
  app::AppLanguageObserver& language() const { return language_; }
  OpenedGroupLink& groupLinks() const { return groupLinks_; }
  const Platform& platform() const { return platform_; }

 private:
  store::StorageService& storage_;
  app::AppLanguageObserver& language_;
  OpenedGroupLink& groupLinks_;
  Platform platform_;
};

}  // namespace kandro::root
