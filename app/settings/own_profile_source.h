// `OwnProfileSource`: the signed-in user's full name as the profile store
// holds it, for the settings hub's profile row. It follows the store's
// changes; `fullName` is empty while the profile has neither a given nor a
// family name, or while there is no store. Without a store of its own it
// follows the one the QML engine that made it was given
// (app/client/engine_services.h).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/people/profiles/profile_store.h")

namespace kandro::profile {
class ProfileStore;
}

namespace kandro::settings {

class OwnProfileSource : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // A `profile::ProfileStore`; the engine's when not given.
  Q_PROPERTY(kandro::profile::ProfileStore* store READ store WRITE setStore NOTIFY changed)
  // The signed-in user; a new id reads the store again.
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY changed)
  Q_PROPERTY(QString fullName READ fullName NOTIFY changed)

 public:
  explicit OwnProfileSource(QObject* parent = nullptr);

  profile::ProfileStore* store() const;
  void setStore(profile::ProfileStore* store);
  QString kandroId() const { return kandroId_; }
  void setKandroId(const QString& id);
  QString fullName() const { return fullName_; }

  // QQmlParserStatus: follows the engine's store.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void changed();

 private:
  void evaluate();

  QPointer<profile::ProfileStore> store_;
  // The engine's; followed when no store is given.
  QPointer<profile::ProfileStore> provided_;
  QPointer<QObject> followed_;
  QString kandroId_;
  QString fullName_;
};

}  // namespace kandro::settings
