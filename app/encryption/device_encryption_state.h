// `E2EEDeviceState`: this device's end-to-end encryption state as the
// screens read it ("ready", "needs_link", another SDK text, or "" before the
// first report), following the run's status (the one its QML engine was
// given; "" without one).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"

namespace kandro::encryption {

class E2EEDeviceState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)

 public:
  explicit E2EEDeviceState(QObject* parent = nullptr) : QObject(parent) {}
  QString state() const { return status_ != nullptr ? status_->state() : QString(); }

  // The status followed; it must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status) {
    if (status == status_) return;
    disconnect(connection_);
    status_ = status;
    if (status_ != nullptr) {
      connection_ =
          connect(status_, &app::E2EEStatus::stateChanged, this, &E2EEDeviceState::stateChanged);
    }
    emit stateChanged();
  }
  void classBegin() override {
    if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
  }
  void componentComplete() override {}

 signals:
  void stateChanged();

 private:
  app::E2EEStatus* status_ = nullptr;
  QMetaObject::Connection connection_;
};

}  // namespace kandro::encryption
