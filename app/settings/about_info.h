// `AboutInfo`: what the about screen shows of this build (version, build
// number, source revision and build time, fixed when the program is built),
// and the one way for a screen to ask for the about screen.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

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
  using QObject::QObject;

  // The application's version, "unknown" when none was set.
  QString version() const;
  // The build number, "unknown" when the build gave none.
  QString build() const;
  // Eight hexadecimal digits, "unknown" outside a source checkout.
  QString commit() const;
  // "yyyy-MM-dd HH:mm:ss UTC".
  QString built() const;

  // Posts `showAbout` on the app's notification bus; the main window opens
  // the about screen.
  Q_INVOKABLE void show() const;
};

}  // namespace kandro::settings
