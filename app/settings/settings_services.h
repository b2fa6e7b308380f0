// `SettingsServices`: what the settings pages take from the app, as
// `SettingsServices` in QML: the language observer the root follows, the
// activity log whose store the data page switches and erases, the bus the
// about request goes out on, and (for C++ only, it is no QObject) the chat
// store whose usage the data page measures and clears. One is made for each
// engine by whoever builds it (app::giveServices,
// app/client/qml_services.h).
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/chat/activity_log.h"
#include "app/client/app_notifications.h"
#include "app/platform/app_language.h"

class QJSEngine;
class QQmlEngine;

namespace kandro::store {
class StorageService;
}

namespace kandro::settings {

class SettingsServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(kandro::app::AppLanguageObserver* language READ language CONSTANT)
  Q_PROPERTY(kandro::chat::ActivityLog* activityLog READ activityLog CONSTANT)
  Q_PROPERTY(kandro::app::AppNotifications* notices READ notices CONSTANT)

 public:
  // All must outlive the engine these are given to.
  SettingsServices(app::AppLanguageObserver& language, chat::ActivityLog& activityLog,
                   app::AppNotifications& notices, store::StorageService& storage)
      : language_(language), activityLog_(activityLog), notices_(notices), storage_(storage) {}

  // The ones `engine` was given.
  static SettingsServices* create(QQmlEngine* engine, QJSEngine*);

  app::AppLanguageObserver* language() const { return &language_; }
  chat::ActivityLog* activityLog() const { return &activityLog_; }
  app::AppNotifications* notices() const { return &notices_; }
  store::StorageService& storage() const { return storage_; }

 private:
  app::AppLanguageObserver& language_;
  chat::ActivityLog& activityLog_;
  app::AppNotifications& notices_;
  store::StorageService& storage_;
};

}  // namespace kandro::settings
