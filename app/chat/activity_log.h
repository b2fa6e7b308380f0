// The activity log: the app's running account of what it did, one line per
// entry, each beginning with the local time in square brackets.
//
// Every line goes to two places: the shared diagnostic log store (written at
// once, on the store's queue, while the store is enabled) and the in-memory
// `LogPanel` list that the log viewer shows (on the main thread). By custom a
// success message begins with "✓ " and a failure with "✗ ".
//
// Thread safety: `logActivity` and `appendActivityLine` may be called from any
// thread except the diagnostic store's own queue. `LogPanel` lives on the main
// thread; `LogPanel::shared()` is created once, thread-safely.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kandro::chat {

class LogPanel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

 public:
  // The app's panel; it belongs to the main thread.
  static LogPanel& shared();

  const QStringList& lines() const { return lines_; }
  // Main thread only.
  void append(const QString& line);
  // Main thread only: the log viewer's "clear".
  Q_INVOKABLE void clear();

 signals:
  void linesChanged();

 private:
  LogPanel() = default;
  QStringList lines_;
};

// "[" + HH:mm:ss of `at` in local time + "] " + message.
QString activityLine(const QString& message, const QDateTime& at = QDateTime::currentDateTime());

// Builds the line for `message` now and appends it.
void logActivity(const QString& message);

// Writes a finished line to the diagnostic store (waiting for the write) and to
// the panel: at once on the main thread, otherwise queued to it.
void appendActivityLine(const QString& line);

}  // namespace kandro::chat
