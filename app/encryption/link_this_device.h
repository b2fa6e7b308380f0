// `LinkThisDeviceModel`: the state of the screen a new device shows while it
// waits for a working device to hand it the account's keys: this device's
// link code (fetched when the screen appears and again on every change of
// the encryption state other than to "ready"), the text of the latest
// encryption error, and the account's new keys made with the password. The
// screen closes on a change of the state to "ready" (not for a "ready" it
// finds when it appears).
//
// linkErrorText() turns the error into the text shown.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::encryption {

// "Wrong password", "Too many attempts. Try again later." or the connection
// text, localised; the error texts are compared exactly.
QString linkErrorText(const QString& lastError);

class LinkThisDeviceModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // This device's link code; "" while there is none.
  Q_PROPERTY(QString code READ code NOTIFY codeChanged)
  // linkErrorText() of the latest encryption error; "" without one.
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

 public:
  // Where the code comes from and the keys go; the default is the status
  // given (setE2EEStatus(), or its QML engine's), whose state and error the
  // model follows either way.
  struct Deps {
    std::function<std::optional<QString>()> linkCode;
    std::function<bool(const QString& password)> resetKeys;
  };

  explicit LinkThisDeviceModel(QObject* parent = nullptr);
  LinkThisDeviceModel(Deps deps, QObject* parent = nullptr);
  // The encryption status it follows and acts through (none: as without
  // encryption); it must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  QString code() const { return code_.value_or(QString()); }
  QString errorText() const;

  // The screen appeared: fetches the code.
  Q_INVOKABLE void appear();
  // "Make New Keys" with the password typed into the confirmation.
  Q_INVOKABLE void makeNewKeys(const QString& password);
  // Puts the code on the clipboard as plain text.
  Q_INVOKABLE void copyCode() const;

 signals:
  void codeChanged();
  void errorTextChanged();
  // The state turned "ready": the screen closes.
  void dismissRequested();

 private:
  app::E2EEStatus* status_ = nullptr;
  std::vector<QMetaObject::Connection> statusConnections_;
  void refreshCode();
  void stateChanged();

  Deps deps_;
  std::optional<QString> code_;
  QString lastState_;  // the state last seen
};

}  // namespace kandro::encryption
