// `StorageService`: the app's access to the chat store.
//
// It holds the one model context that the view models, screens and services
// share, and owns the parts that work on it: `chats()` (chats, contacts and
// call history), `messages()`, `events()` (message events and receipts),
// `files()` and `posts()` (post attachments). Every operation reads the
// store afresh and runs synchronously on the context. Look-ups never fail
// outwards (a store error gives no value or an empty list), except
// `messages().fetchMessages`, whose callers must tell an unreadable history
// from an empty one; operations that change many rows return the store's
// error.
// Every save goes through `saveChanges`: a failed save rolls nothing back, the
// changes stay pending in the context and every later save retries them, and
// the failure is reported once per run of failures (a diagnostic line and
// `StorageOptions::saveFailed`, with which the app schedules a retry). The
// store announces what each save wrote to its chats through `announcements()`
// (store_changes.h) to the views that listen, whoever wrote it.
//
// Files: a stored path is outside input. A file is removed only when its path,
// resolved, lies inside one of the folders of `StorageOptions::fileRoots`.
//
// Thread safety: the service, its parts and its context are confined to the
// main thread (one thread); there is no lock. The app's start builds the
// run's instance and passes it on; tests make their own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/message_change_log.h"
#include "app/store/model_context.h"
#include "app/store/store_changes.h"
#include "app/store/stored_chats.h"
#include "app/store/stored_events.h"
#include "app/store/stored_files.h"
#include "app/store/stored_messages.h"
#include "app/store/stored_pointers.h"
#include "app/store/stored_posts.h"

namespace kandro::store {

struct StorageOptions {
  // Folders the store may remove files from (downloads, media).
  std::vector<std::filesystem::path> fileRoots;
  // The app's current "Media" folder: a stored media path whose file has gone
  // is looked up there by the part after its last "/Media/".
  std::filesystem::path mediaFolder;
  // Receives the store's diagnostic-log lines (no line feed).
  std::function<void(const std::string&)> diagnosticLog;
  // Looks up a localisation key; the key itself is the text when unset.
  std::function<std::string(const std::string&)> localize;
  // Told of every failed save, with the error's text; the unsaved changes are
  // still pending in the context.
  std::function<void(const std::string&)> saveFailed;
  // Told of a file id once the last message row that names it is deleted,
  // so that what the app derived from the file (a voice note's decoded
  // sound) goes with it.
  std::function<void(const std::string&)> fileIdReleased;
};

class StorageService {
 public:
  StorageService() = default;
  ~StorageService();
  StorageService(const StorageService&) = delete;
  StorageService& operator=(const StorageService&) = delete;

  void configure(std::shared_ptr<ModelContext> context);
  void setOptions(StorageOptions options) { options_ = std::move(options); }
  const StorageOptions& options() const { return options_; }
  // Whether `configure` was given a context.
  bool configured() const { return context_ != nullptr; }
  // The context; stops the process when the service was never configured.
  ModelContext& context();
  // Saves the context; a failure is handled here (see above).
  void saveChanges();
  // `saveChanges` that also returns the save's status.
  Status checkedSave();
  // Whether changes wait for a save that works.
  bool hasUnsavedChanges();

  // Where the log of written message changes stands now; `messageChanges`
  // with it tells what is written later.
  std::uint64_t changeCursor() const { return changes_.cursor(); }
  // What was written to the messages of `chat` and their events at or after
  // `cursor`, the context's pending changes written first (when they cannot
  // be, the answer is incomplete).
  MessageChanges messageChanges(const Chat& chat, std::uint64_t cursor);
  // What each save wrote to the chats, for listeners (see above).
  StoreChanges& announcements() { return announcements_; }

  // The parts.
  StoredChats& chats() { return chats_; }
  StoredMessages& messages() { return messages_; }
  StoredEvents& events() { return events_; }
  StoredFiles& files() { return files_; }
  StoredPosts& posts() { return posts_; }

  // Chat deletion and store wipe.
  Status deleteChat(const ChatPtr& chat);
  // Writes one line to the store's diagnostic log, when it has one.
  void logDiagnostic(const std::string& line) const;
  // A text of the store's own (such as the stand-in title "Group" of a new
  // room chat) in the app's language.
  std::string localized(const std::string& key) const;
  ChatPtr clearHistory(const std::string& peerId, Date upTo);
  void deleteAllData();

 private:
  void noteWrite(const Model& model, ModelContext::Write how);
  void endTransaction();

  std::shared_ptr<ModelContext> context_;
  std::uint64_t writeObserver_ = 0;
  std::uint64_t commitObserver_ = 0;
  MessageChangeLog changes_;
  StoreChanges announcements_;
  StorageOptions options_;
  bool lastSaveFailed_ = false;
  StoredChats chats_{*this};
  StoredMessages messages_{*this};
  StoredEvents events_{*this};
  StoredFiles files_{*this};
  StoredPosts posts_{*this};
};

// The local time of day ("HH:MM:SS") that starts a diagnostic line of the
// store.
std::string diagnosticClockText();

}  // namespace kandro::store
