// What this build of the app is, fixed when the build is configured: the
// build number, the source revision (eight hexadecimal digits, "00000000"
// outside a checkout) and the build time ("yyyy-MM-dd HH:mm:ss UTC").
//
// Thread safety: safe anywhere.
#pragma once

#include <QString>

namespace kandro::app {

QString buildNumber();
QString buildCommit();
QString buildTime();

}  // namespace kandro::app
