#include "app/chat/activity_log.h"

#include <QCoreApplication>
#include <QThread>

#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::chat {

LogPanel& LogPanel::shared() {
  // Never destroyed: lines may be queued to it while the process exits.
  static LogPanel* panel = [] {
    auto* p = new LogPanel();
    if (auto* app = QCoreApplication::instance()) {
      p->moveToThread(app->thread());
    }
    return p;
  }();
  return *panel;
}

void LogPanel::append(const QString& line) {
  lines_.append(line);
  emit linesChanged();
}

void LogPanel::clear() {
  if (lines_.isEmpty()) {
    return;
  }
  lines_.clear();
  emit linesChanged();
}

QString activityLine(const QString& message, const QDateTime& at) {
  return "[" + at.toLocalTime().toString("HH:mm:ss") + "] " + message;
}

void logActivity(const QString& message) { appendActivityLine(activityLine(message)); }

void appendActivityLine(const QString& line) {
  diagnostics::DiagnosticLogStore::shared().write(line.toStdString());

  LogPanel& panel = LogPanel::shared();
  if (QThread::currentThread() == panel.thread()) {
    panel.append(line);
  } else {
    QMetaObject::invokeMethod(
        &panel, [&panel, line] { panel.append(line); }, Qt::QueuedConnection);
  }
}

}  // namespace kandro::chat
