// The model container of the chat history and its unreadable-history
// fallback.
//
// The container opens the store file once per process, for the current schema
// with `ChatMigrationPlan`, and hands its main context to `StorageService`.
// When the file cannot be opened, created or migrated (a newer release wrote
// it, it is damaged, it is not a store at all), the file and its companions
// are left untouched, the failure is logged, and the container runs on an
// empty store in memory for the rest of the process: whatever arrives is kept
// there and is gone at the next start, which tries the same file again.
// `historyUnavailableReason` holds the store error's text in that case and is
// the one sign of the fallback; the app covers its main window with the
// "Chat History Could Not Be Opened" notice while it has a value.
//
// A file that opens but must not be written (it fails the integrity check, or
// this process may not write it) is never written either: the in-memory store
// then starts with what could be read from the file (`isReadOnlyCopy()`), so
// the history stays visible under the notice. A file that cannot take a write
// at open (a full disk) and an empty file this process did not create fall
// back to the empty store like an unreadable one.
//
// Thread safety: a container is immutable after it is made and may be read
// from any thread; its main context is confined to the main thread.
// `sharedModelContainer` may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/store/model_context.h"

namespace kandro::store {

struct ModelContainerOptions {
  // The system log; standard error when empty.
  std::function<void(const std::string&)> systemLog;
  // The diagnostic log store's write (it appends only while the diagnostic
  // log is switched on); nothing is written when empty.
  std::function<void(const std::string&)> diagnosticLog;
  // Raised once, with the reason, when the container falls back to memory;
  // the app turns it into its notice.
  std::function<void(const std::string&)> historyUnavailable;
};

class ModelContainer {
 public:
  ModelContainer(std::shared_ptr<ModelContext> mainContext, std::filesystem::path storeURL,
                 std::optional<std::string> historyUnavailableReason, bool readOnlyCopy = false);

  const std::shared_ptr<ModelContext>& mainContext() const { return mainContext_; }
  // The store file; empty when the store lives in memory only.
  const std::filesystem::path& storeURL() const { return storeURL_; }
  bool isStoredInMemoryOnly() const { return storeURL_.empty(); }
  // The store error's text when the fallback is in use; no value otherwise.
  const std::optional<std::string>& historyUnavailableReason() const { return reason_; }
  // The in-memory store started with what could be read from the file.
  bool isReadOnlyCopy() const { return readOnlyCopy_; }

 private:
  std::shared_ptr<ModelContext> mainContext_;
  std::filesystem::path storeURL_;
  std::optional<std::string> reason_;
  bool readOnlyCopy_ = false;
};

// The line prefixes of the failure, followed by the error's text.
inline constexpr const char* kHistoryUnavailableSystemLog =
    "Kandro: the chat history could not be opened, kept as it is: ";
inline constexpr const char* kHistoryUnavailableDiagnosticLog =
    "[ERROR] storage: the chat history could not be opened, kept as it is: ";

// The application data folder (`$XDG_DATA_HOME/kandro`, by default
// `~/.local/share/kandro`), created when missing, with "kandro.sqlite"
// appended. Fails when the folder can be neither found nor created.
Result<std::filesystem::path> chatStoreURL();

// Opens the file store at `url`, or logs the failure and falls back to
// memory (see above). Fails only when even the in-memory store cannot be made.
Result<std::shared_ptr<ModelContainer>> makeSharedModelContainer(
    const std::filesystem::path& url, const ModelContainerOptions& options = {});

// The container of the process: made on first use (the app's start) over
// `chatStoreURL()`, exactly once even when several threads ask at the same
// time, and never replaced; the options of that first call apply and later
// calls' options are ignored. An error means the app cannot start (no data
// folder, or not even the in-memory store); it is kept like a container.
Result<std::shared_ptr<ModelContainer>> sharedModelContainer(
    const ModelContainerOptions& options = {});

// `historyUnavailableReason` of the shared container (made on first use); no
// value when the file store opened or the container could not be made.
std::optional<std::string> historyUnavailableReason();

}  // namespace kandro::store
