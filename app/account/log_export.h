// `LogExport`: the log export, one text file with a header describing the
// device, the system and the build, followed by the activity log's diagnostic
// log (or, when that is empty or there is none, the activity lines of this
// run).
//
// It writes into one folder: the one it was given, or the app's private
// export folder, made (owner-only) when the first export is written.
//
// Thread safety: main thread only (it reads the activity list).
#pragma once

#include <optional>
#include <utility>

#include <QString>

namespace kandro::chat {
class ActivityLog;
}

namespace kandro::account {

// The machine model named in the export; empty when unreadable.
QString hardwareModel();

class LogExport {
 public:
  // Into the app's private export folder.
  LogExport() = default;
  // Into `folder`; an empty one writes nothing.
  explicit LogExport(QString folder) : folder_(std::move(folder)) {}

  // Writes the export file of `log`; its path, or none when writing failed
  // (a line in the activity log says why).
  std::optional<QString> write(const chat::ActivityLog& log) const;

 private:
  std::optional<QString> folder_;
};

}  // namespace kandro::account
