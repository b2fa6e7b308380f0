#include "app/account/log_export.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include "app/chat/activity_log.h"
#include "app/client/build_stamp.h"
#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::account {
namespace {

QString textOrUnknown(const QString& v) { return v.isEmpty() ? QStringLiteral("unknown") : v; }

}  // namespace

// The machine's model as the firmware names it; empty when unreadable.
QString hardwareModel() {
  QFile f("/sys/devices/virtual/dmi/id/product_name");
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray raw = f.readAll();
  const auto nul = raw.indexOf('\0');
  if (nul >= 0) raw.truncate(nul);
  return QString::fromUtf8(raw).trimmed();
}

std::optional<QString> LogExport::write(const chat::ActivityLog& log) const {
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HHmmss");
  QString text;
  text += "=== Kandro Activity/Debug Log Export ===\n";
  text += "Device: " + QSysInfo::productType() + " (" + hardwareModel() + ")\n";
  text += "OS: " + QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion() + "\n";
#if defined(__aarch64__)
  text += "CPU: ARM64\n";
#else
  text += "CPU: x86_64 (Intel)\n";
#endif
  text += "Exported at: " + stamp + "\n";
  text += "App version: " + textOrUnknown(QCoreApplication::applicationVersion()) + " (build " +
          textOrUnknown(qApp ? qApp->property("buildVersion").toString() : QString()) + ")\n";
  text += QStringLiteral("Commit: ") + app::buildCommit() + "\n";
  text += QStringLiteral("Built: ") + app::buildTime() + "\n";
  text += "---\n";
  text += "\n";
  text += "--- [Log] ---\n";

  const std::string diagnostic = log.store() ? log.store()->readAll() : std::string();
  if (!diagnostic.empty()) {
    text += QString::fromStdString(diagnostic);
  } else if (!log.panel().lines().isEmpty()) {
    for (const auto& line : log.panel().lines()) text += line + "\n";
  } else {
    text += "(no logs)";
  }

  // Exports hold the whole log: the app's own folder is one only the user
  // can read.
  const QString folder =
      folder_ ? *folder_ : QString::fromStdString(diagnostics::preparedLogExportFolder().string());
  const QString path = folder + "/kandro-logs-" + stamp + ".log";
  QSaveFile file(path);
  // No folder (the private one could not be made safely): nothing is
  // written, rather than a file at the top of the file system.
  if (!folder.isEmpty() && file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    if (file.commit()) return path;
  }
  chat::logActivity("✗ failed to export logs: " + file.errorString());
  return std::nullopt;
}

}  // namespace kandro::account
