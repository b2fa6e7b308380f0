// A group invitation link the app was opened with or handed by a second
// start, held until the chats column opens the join sheet on it. The link
// may come before the root window exists: it is held, and the root's
// start-up takes what is still held, so each link is acted on once. The
// app's start builds the run's holder and passes it on.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QObject>
#include <QString>

namespace kandro::root {

class OpenedGroupLink : public QObject {
  Q_OBJECT

 public:
  // Holds `link` (replacing one not yet taken) and announces it.
  void open(const QString& link);
  // The held link, leaving the holder empty.
  std::optional<QString> take();

 signals:
  void opened();

 private:
  std::optional<QString> held_;
};

}  // namespace kandro::root
