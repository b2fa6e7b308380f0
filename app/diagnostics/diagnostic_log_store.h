// `DiagnosticLogStore`: the app's diagnostic log on disk.
//
// Every launch begins a new file named by its opening time in milliseconds
// since 1970 ("1734336914000.log"; taken names are skipped by adding one). A
// file takes lines until the next one would pass `kMaxFileBytes` or it was
// opened more than `kMaxAge` ago; then the next line opens a new file. Pruning
// (each time a file is opened, and at most hourly otherwise) deletes files
// older than `kMaxAge` except the newest, then the oldest files while the
// folder holds more than `kMaxTotalBytes - kMaxFileBytes` and at least two
// files remain. Only "<number>.log" entries count as log files.
//
// Logging is best effort: no operation reports a failure; a failed write costs
// that line and the next line opens a new file.
//
// Whether it is enabled is read once from the user setting
// "diagnosticLog.enabled" (on when absent or not a Bool); `setEnabled` stores it.
//
// Thread safety: every public member may be called from any thread. The work
// runs on the store's serial queue and the caller waits for it; a call made
// from the queue itself runs at once instead of waiting on itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/serial_queue.h"

namespace kandro::diagnostics {
// Export copies of the log begin with this; the store removes them.
inline constexpr const char* kExportCopyPrefix = "kandro-logs-";

class DiagnosticLogStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static constexpr std::int64_t kMaxFileBytes = 1'048'576;
  static constexpr std::int64_t kMaxTotalBytes = 10'485'760;
  static constexpr std::chrono::seconds kMaxAge{604'800};
  static constexpr std::chrono::seconds kPruneInterval{3'600};

  struct Paths {
    std::filesystem::path directory;  // the log files
    // Where log exports are written; export copies there are removed.
    std::optional<std::filesystem::path> exportDirectory;
    // Holds the "activity-0.log" … "activity-3.log" of older versions.
    std::filesystem::path legacyFolder;
  };

  DiagnosticLogStore(Paths paths, bool enabled, Clock now = std::chrono::system_clock::now);
  DiagnosticLogStore(const DiagnosticLogStore&) = delete;
  DiagnosticLogStore& operator=(const DiagnosticLogStore&) = delete;
  ~DiagnosticLogStore();

  // The app's log: `diagnosticLogFolder()`, its exports in
  // `logExportFolder()` and the older versions' logs in the app's data
  // folder. A store over them is made once by the app's start; making it
  // touches no file.
  static Paths appPaths();
  // The user setting: true when absent or not a Bool.
  static bool isEnabledSetting();

  // Once at start-up: removes legacy logs and export copies; then, when
  // enabled, prunes and writes the launch line (opening a new file), otherwise
  // removes all log files.
  void start();
  // Appends `line` and a line feed while enabled; otherwise does nothing.
  void write(const std::string& line);
  // All log files, oldest first, joined without a separator. A file that
  // cannot be read or is not valid UTF-8 is left out.
  std::string readAll();
  // The sum of the log files' sizes.
  std::int64_t totalBytes();
  bool isEnabled();
  // Switching off removes all log files and export copies; switching on opens
  // nothing (the next line does).
  void setEnabled(bool on);
  // Closes the current file and removes the log directory and export copies.
  void clear();

  // Closes the current file, so the next line opens a new one, and returns the
  // log files now on disk. With `removeFiles` a caller that sends the log
  // deletes afterwards exactly what it sent, keeping lines logged meanwhile.
  std::vector<std::filesystem::path> closeCurrentFile();
  // Removes the given log files (missing ones are skipped) and export copies.
  void removeFiles(const std::vector<std::filesystem::path>& files);

  const Paths& paths() const { return paths_; }

 private:
  struct LogFile {
    std::filesystem::path url;
    std::int64_t size = 0;
    double startedMs = 0;  // the name's number: milliseconds since 1970
  };

  void onQueue(const std::function<void()>& work);
  void appendLine(const std::string& line);
  void openNewFile();
  void closeHandle();
  void prune();
  std::vector<LogFile> logFiles() const;
  void removeAllFiles();
  void removeExportCopies();
  void removeLegacyLogs();

  const Paths paths_;
  const Clock now_;
  int fd_ = -1;  // the current file, open for writing; -1 while none is
  std::int64_t currentBytes_ = 0;
  std::chrono::system_clock::time_point currentStarted_ =
      std::chrono::system_clock::time_point::min();
  std::chrono::system_clock::time_point lastPrune_ = std::chrono::system_clock::time_point::min();
  bool enabled_;
  concurrency::SerialQueue queue_;  // last: its worker stops before the fields go
};

// `$XDG_DATA_HOME/kandro/diagnostic-log`.
std::filesystem::path diagnosticLogFolder();
// `$XDG_DATA_HOME/kandro/log-exports`: where log exports are written.
std::filesystem::path logExportFolder();
// The same folder, created when missing and made private to the user (0700).
std::filesystem::path preparedLogExportFolder();

}  // namespace kandro::diagnostics
