#include "app/client/device_label.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace kandro::app {

namespace {

// One value of an environment-style file: quotes taken off and backslash
// escapes resolved.
QString unquoted(const QString& raw) {
  QString v = raw.trimmed();
  QChar quote;
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    quote = v.front();
    v = v.mid(1, v.size() - 2);
  }
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v[i] == u'\\' && quote != u'\'' && i + 1 < v.size()) ++i;
    out.append(v[i]);
  }
  return out;
}

}  // namespace

QString deviceLabelFrom(const QString& machineInfo, const QString& hostName) {
  for (const QString& line : machineInfo.split(u'\n')) {
    const QString l = line.trimmed();
    if (!l.startsWith(QLatin1String("PRETTY_HOSTNAME="))) continue;
    const QString name = unquoted(l.mid(16)).trimmed();
    if (!name.isEmpty()) return name;
  }
  return hostName.isEmpty() ? QStringLiteral("Linux") : hostName;
}

QString deviceLabel() {
  QString info;
  QFile f(QStringLiteral("/etc/machine-info"));
  // A few lines at most; anything longer is not a machine-info file.
  if (f.open(QIODevice::ReadOnly)) info = QString::fromUtf8(f.read(64 * 1024));
  return deviceLabelFrom(info, QSysInfo::machineHostName());
}

}  // namespace kandro::app
