// `E2EEDeviceState`: this device's end-to-end encryption state as the
// screens read it ("ready", "needs_link", another SDK text, or "" before the
// first report), following E2EEStatus::shared().
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/client/e2ee_status.h"

namespace kandro::encryption {

class E2EEDeviceState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)

 public:
  explicit E2EEDeviceState(QObject* parent = nullptr) : QObject(parent) {
    connect(&app::E2EEStatus::shared(), &app::E2EEStatus::stateChanged, this,
            &E2EEDeviceState::stateChanged);
  }
  QString state() const { return app::E2EEStatus::shared().state(); }

 signals:
  void stateChanged();
};

}  // namespace kandro::encryption
