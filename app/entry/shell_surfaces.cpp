#include "app/entry/shell_surfaces.h"

namespace kandro::entry {

void IdleCallSurface::startCall(const QString& peerId, const QString&, const QString&) {
  if (logHandler) {
    logHandler(QStringLiteral("✗ call to %1 not started: calls are not available yet").arg(peerId));
  }
}

}  // namespace kandro::entry
