// The chat store file and the current layout of its six entities.
//
// `openChatStore` opens (creating when missing) "kandro.sqlite" in the folder
// the caller gives (the app passes `$XDG_DATA_HOME/kandro/`), in WAL mode, and
// brings it to the current layout. A file that a newer version of the app
// wrote is refused with `ErrNewerStore` and left untouched.
// `openInMemoryChatStore` gives an empty store that never reaches the disk.
//
// Thread safety: the functions may be called from any thread; the context
// they return is confined to the thread that uses it.
#pragma once

#include <filesystem>
#include <memory>

#include "app/store/model_context.h"
#include "app/store/schema.h"

namespace kandro::store {

inline constexpr const char* kChatStoreFileName = "kandro.sqlite";
inline constexpr int kCurrentSchemaVersion = 18;

// Chat, KandroChatMessage, Contact, CallHistoryEntry, MessageEvent,
// PostAttachment, as the current version lays them out.
const SchemaVersion& currentSchema();

Result<std::shared_ptr<ModelContext>> openChatStore(const std::filesystem::path& folder);
Result<std::shared_ptr<ModelContext>> openInMemoryChatStore();

}  // namespace kandro::store
