// The chat store file and the current layout of its six entities.
//
// `openChatStoreFile` opens (creating when missing) the store file at a path
// and brings it to the current version with the migration plan
// (migration_plan.h), then keeps it in WAL mode. Before anything is written,
// an existing file is looked at read-only: one that a newer version of the app
// wrote (`ErrNewerStore`), one that matches no version
// (`ErrUnknownStoreLayout`), one that SQLite cannot read, one that fails the
// integrity check (`ErrDamagedStore`), one this process may not write
// (`ErrReadOnlyStore`) and an empty file that this process did not create
// (`ErrEmptyStoreFile`) are refused and left exactly as they were, companion
// files included. A store that cannot take a write once it is open (a full
// disk, an I/O error) is refused as well, so no store reports itself open
// while its saves fail. `openChatStore` does the same for "kandro.sqlite" in a
// folder it creates when missing. `openInMemoryChatStore` gives an empty store
// that never reaches the disk.
//
// `openChatStoreForApp` is what the app's start uses: it never writes to a
// file that is damaged or may not be written, but copies what can be read of
// it into memory, so the history stays visible.
//
// Thread safety: the functions may be called from any thread; the context
// they return is confined to the thread that uses it.
#pragma once

#include <filesystem>
#include <memory>

#include "app/store/model_context.h"
#include "app/store/schema.h"
#include "app/store/schema_history.h"

namespace kandro::store {

inline constexpr const char* kChatStoreFileName = "kandro.sqlite";
inline constexpr int kCurrentSchemaVersion = kLatestSchemaVersion;

// `ChatSchemaV18`: Chat, KandroChatMessage, Contact, CallHistoryEntry,
// MessageEvent, PostAttachment, as the current version lays them out.
const SchemaVersion& currentSchema();

KANDRO_SENTINEL inline const Error ErrDamagedStore =
    errors::sentinel("storage: the store file is damaged");
KANDRO_SENTINEL inline const Error ErrReadOnlyStore =
    errors::sentinel("storage: the store file may not be written");
KANDRO_SENTINEL inline const Error ErrEmptyStoreFile =
    errors::sentinel("storage: the store file is empty");

Result<std::shared_ptr<ModelContext>> openChatStoreFile(const std::filesystem::path& file);

// What the app's store is, when the file could not be opened for writing.
struct ChatStoreOpening {
  std::shared_ptr<ModelContext> context;
  // No value when `context` is the file's; otherwise the reason it is not, and
  // `context` is in memory and nothing of it reaches the file.
  std::optional<std::string> problem;
  // With a problem: `context` starts with what could be read from the file
  // (damaged, may not be written); otherwise it starts empty.
  bool readOnlyCopy = false;
  // Some rows of the file could not be read.
  bool incomplete = false;
};

// Fails only when not even an in-memory store can be made.
Result<ChatStoreOpening> openChatStoreForApp(const std::filesystem::path& file);
Result<std::shared_ptr<ModelContext>> openChatStore(const std::filesystem::path& folder);
Result<std::shared_ptr<ModelContext>> openInMemoryChatStore();

}  // namespace kandro::store
