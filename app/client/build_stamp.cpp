#include "app/client/build_stamp.h"

#include "build_stamp_values.h"

namespace kandro::app {

QString buildNumber() { return QStringLiteral(KANDRO_BUILD_NUMBER); }
QString buildCommit() { return QStringLiteral(KANDRO_BUILD_COMMIT); }
QString buildTime() { return QStringLiteral(KANDRO_BUILD_TIME); }

}  // namespace kandro::app
