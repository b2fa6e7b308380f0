// The QML type descriptions of the session's parts that the sign-in screens
// reach through `ChatSurface` (`address`, `alerts`). The parts belong to the
// session's library, which is no QML module; the engine reads their own
// meta-objects, and these descriptions tell the QML tools their properties.
#pragma once

#include <QtQml/qqml.h>
#include <QObject>

#include "app/account/server_address.h"
#include "app/account/session_alerts.h"

namespace kandro::account {

struct ServerAddressType {
  Q_GADGET
  QML_FOREIGN(kandro::account::ServerAddress)
  QML_ANONYMOUS
};

struct SessionAlertsType {
  Q_GADGET
  QML_FOREIGN(kandro::account::SessionAlerts)
  QML_ANONYMOUS
};

}  // namespace kandro::account
