#include "app/chat/activity_log.h"

#include <mutex>

#include <QThread>

#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::chat {

namespace {

// The installed log, and the lock that a line holds while it is written to
// it, so that a log leaves only once no line is being written to it. A line
// logged from inside a write on the same thread (a panel's listener that
// logs) takes it again.
std::recursive_mutex installedMutex;
ActivityLog* installed = nullptr;

}  // namespace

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

ActivityLog::ActivityLog(diagnostics::DiagnosticLogStore* store, QObject* parent)
    : QObject(parent), store_(store) {}

ActivityLog::~ActivityLog() {
  std::lock_guard lock(installedMutex);
  if (installed == this) installed = nullptr;
}

void ActivityLog::install() {
  std::lock_guard lock(installedMutex);
  installed = this;
}

void ActivityLog::append(const QString& line) {
  if (store_ != nullptr) store_->write(line.toStdString());

  LogPanel& panel = panel_;
  if (QThread::currentThread() == panel.thread()) {
    panel.append(line);
  } else {
    // Dropped with the panel if it is gone before the queue reaches it.
    QMetaObject::invokeMethod(
        &panel, [&panel, line] { panel.append(line); }, Qt::QueuedConnection);
  }
}

QString activityLine(const QString& message, const QDateTime& at) {
  return "[" + at.toLocalTime().toString("HH:mm:ss") + "] " + message;
}

void logActivity(const QString& message) { appendActivityLine(activityLine(message)); }

void appendActivityLine(const QString& line) {
  std::lock_guard lock(installedMutex);
  if (installed != nullptr) installed->append(line);
}

}  // namespace kandro::chat
