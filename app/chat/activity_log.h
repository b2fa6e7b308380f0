// The activity log: the app's running account of what it did, one line per
// entry, each beginning with the local time in square brackets.
//
// Every line goes to the activity log the app's start installed (a test
// installs its own): to its diagnostic log store (written at once, on the
// store's queue, while the store is enabled) and to its in-memory `LogPanel`
// list that the log viewer shows (on the main thread). Lines logged while no
// log is installed go nowhere. By custom a success message begins with "✓ "
// and a failure with "✗ ".
//
// Thread safety: `logActivity` and `appendActivityLine` may be called from any
// thread except the diagnostic store's own queue. A `LogPanel` and an
// `ActivityLog` live on the thread that made them (the main thread); a log
// stops being the installed one before it is destroyed, after the lines being
// written to it are through.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kandro::diagnostics {
class DiagnosticLogStore;
}

namespace kandro::chat {

class LogPanel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

 public:
  explicit LogPanel(QObject* parent = nullptr) : QObject(parent) {}

  const QStringList& lines() const { return lines_; }
  // Main thread only.
  void append(const QString& line);
  // Main thread only: the log viewer's "clear".
  Q_INVOKABLE void clear();

 signals:
  void linesChanged();

 private:
  QStringList lines_;
};

// One run's activity log: the diagnostic store its lines are written to
// (none: they are only listed) and the panel that lists them.
class ActivityLog : public QObject {
  Q_OBJECT

 public:
  explicit ActivityLog(diagnostics::DiagnosticLogStore* store = nullptr, QObject* parent = nullptr);
  ~ActivityLog() override;
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  diagnostics::DiagnosticLogStore* store() const { return store_; }
  LogPanel& panel() { return panel_; }
  const LogPanel& panel() const { return panel_; }

  // Writes a finished line to the store (waiting for the write) and to the
  // panel: at once on the panel's thread, otherwise queued to it.
  void append(const QString& line);

  // Makes this the log that `logActivity` and `appendActivityLine` write to,
  // until another one is installed or this one is destroyed. The app's start
  // installs its log once, before other threads log.
  void install();

 private:
  diagnostics::DiagnosticLogStore* const store_;
  LogPanel panel_;
};

// "[" + HH:mm:ss of `at` in local time + "] " + message.
QString activityLine(const QString& message, const QDateTime& at = QDateTime::currentDateTime());

// Builds the line for `message` now and appends it.
void logActivity(const QString& message);

// Appends a finished line to the installed activity log, if any.
void appendActivityLine(const QString& line);

}  // namespace kandro::chat
