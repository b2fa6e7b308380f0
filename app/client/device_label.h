// The name this computer goes by in the account's list of signed-in devices:
// the name its owner gave it (systemd's PRETTY_HOSTNAME in /etc/machine-info,
// as the desktop's settings set it), else its host name, else "Linux".
//
// Thread safety: pure functions; deviceLabel() reads a file and may be called
// from any thread.
#pragma once

#include <QString>

namespace kandro::app {

// The label from the text of a machine-info file (may be empty) and the host
// name (may be empty).
QString deviceLabelFrom(const QString& machineInfo, const QString& hostName);

// The label of this computer.
QString deviceLabel();

}  // namespace kandro::app
