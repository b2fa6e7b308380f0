// `AboutInfo`: what the about screen shows of this build (version, build
// number, source revision and build time, fixed when the program is built),
// and the one way for a screen to ask for the about screen. It has no default
// constructor: QML makes it through create(), with the bus of its engine's
// `SettingsServices`.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;

namespace kandro::app {
class AppNotifications;
}

namespace kandro::settings {

class AboutInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString build READ build CONSTANT)
  Q_PROPERTY(QString commit READ commit CONSTANT)
  Q_PROPERTY(QString built READ built CONSTANT)

 public:
  // Asks on `notices` (null: nowhere), which must outlive it.
  explicit AboutInfo(app::AppNotifications* notices, QObject* parent = nullptr)
      : QObject(parent), notices_(notices) {}
  // With the bus `engine` was given.
  static AboutInfo* create(QQmlEngine* engine, QJSEngine*);

  // The application's version, "unknown" when none was set.
  QString version() const;
  // The build number, "unknown" when the build gave none.
  QString build() const;
  // Eight hexadecimal digits, "unknown" outside a source checkout.
  QString commit() const;
  // "yyyy-MM-dd HH:mm:ss UTC".
  QString built() const;

  // Posts `showAbout` on its bus; the main window opens the about screen.
  Q_INVOKABLE void show() const;

 private:
  app::AppNotifications* notices_;
};

}  // namespace kandro::settings
