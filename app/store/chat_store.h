// The chat store file and the current layout of its six entities.
//
// `openChatStoreFile` opens (creating when missing) the store file at a path
// and brings it to the current version with the migration plan
// (migration_plan.h), then keeps it in WAL mode. Before anything is written,
// an existing file is looked at read-only: one that a newer version of the app
// wrote (`ErrNewerStore`), one that matches no version
// (`ErrUnknownStoreLayout`) or one that SQLite cannot read is refused and left
// exactly as it was, companion files included. `openChatStore` does the same
// for "kandro.sqlite" in a folder it creates when missing.
// `openInMemoryChatStore` gives an empty store that never reaches the disk.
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

Result<std::shared_ptr<ModelContext>> openChatStoreFile(const std::filesystem::path& file);
Result<std::shared_ptr<ModelContext>> openChatStore(const std::filesystem::path& folder);
Result<std::shared_ptr<ModelContext>> openInMemoryChatStore();

}  // namespace kandro::store
