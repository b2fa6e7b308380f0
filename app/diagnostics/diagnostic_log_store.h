// `DiagnosticLogStore`: the app's rotating log on disk.
//
// Lines go to "kandro.log" in the store's folder; when that file has grown past
// the size limit it becomes "kandro.log.1" (replacing the older one) and a new
// file starts, so at most two files exist. Writes and reads happen on the
// store's serial `queue()`; `write` and `readAll` must be called there (use
// `queue().sync(...)`). While the store is disabled, written lines are dropped.
//
// Whether it is enabled comes from the user setting "diagnosticLog.enabled"
// (on when absent) at creation; `setEnabled` changes it for the running store
// and persists it.
//
// Thread safety: `queue()`, `isEnabled()` and `setEnabled()` may be called from
// any thread; `write` and `readAll` only on the queue. `shared()` is created
// once, thread-safely, on first use.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/diagnostics/serial_queue.h"

namespace kandro::diagnostics {

inline constexpr const char* kDiagnosticLogEnabledKey = "diagnosticLog.enabled";

class DiagnosticLogStore {
 public:
  static constexpr std::uintmax_t kDefaultMaxFileBytes = 2 * 1024 * 1024;

  // A store over `folder` (created when missing on first write).
  DiagnosticLogStore(std::filesystem::path folder, bool enabled,
                     std::uintmax_t maxFileBytes = kDefaultMaxFileBytes);
  DiagnosticLogStore(const DiagnosticLogStore&) = delete;
  DiagnosticLogStore& operator=(const DiagnosticLogStore&) = delete;

  // The process's store: "<app data folder>/logs", enabled by the user setting.
  static DiagnosticLogStore& shared();

  SerialQueue& queue() { return queue_; }
  bool isEnabled() const { return enabled_.load(); }
  // Changes the running store and stores the choice in the user settings.
  void setEnabled(bool on);

  // On the queue: appends `line` and a line feed to the current file while
  // enabled; otherwise drops it. Write errors are dropped too.
  void write(const std::string& line);
  // On the queue: all files, oldest first, joined without a separator; a file
  // that cannot be read is skipped; empty when there are none.
  std::string readAll() const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path currentFile() const { return folder_ / "kandro.log"; }
  std::filesystem::path olderFile() const { return folder_ / "kandro.log.1"; }

  std::filesystem::path folder_;
  std::atomic<bool> enabled_;
  std::uintmax_t maxFileBytes_;
  SerialQueue queue_;
};

}  // namespace kandro::diagnostics
