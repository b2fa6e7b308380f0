// The activity log of one test: a panel of its own (and the diagnostic store
// given, none by default), the installed log while it lives. A fixture keeps
// one as its first member, so that it outlives what the test logs through.
#pragma once

#include <QString>
#include <QStringList>

#include "app/chat/activity_log.h"

namespace kandro::chat::testing {

class TestActivityLog : public ActivityLog {
 public:
  explicit TestActivityLog(diagnostics::DiagnosticLogStore* store = nullptr) : ActivityLog(store) {
    install();
  }

  const QStringList& lines() const { return panel().lines(); }

  // Whether a line starts with `prefix` after its time.
  bool hasLineStartingWith(const QString& prefix) const {
    for (const auto& line : lines()) {
      const auto end = line.indexOf("] ");
      if (end >= 0 && line.mid(end + 2).startsWith(prefix)) return true;
    }
    return false;
  }
};

}  // namespace kandro::chat::testing
