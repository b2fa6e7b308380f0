#include "app/store/chat_store.h"

#include <system_error>

#include "app/store/migration_plan.h"
#include "app/store/store_shape.h"

namespace kandro::store {
namespace {

// Refuses, without writing anything, an existing file that the migration
// would not accept. An empty file is a new store.
Status checkExistingFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return okStatus();
  if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 &&
      !ec) {
    return okStatus();
  }
  auto db = Database::openReadOnly(file);
  if (!db.ok()) return db.error();
  auto shape = readStoreShape(**db);
  if (!shape.ok()) return shape.error();
  auto version = matchStoreVersion(*shape);
  if (!version.ok()) return version.error();
  return okStatus();
}

}  // namespace

const SchemaVersion& currentSchema() { return chatSchema(kCurrentSchemaVersion); }

Result<std::shared_ptr<ModelContext>> openChatStoreFile(const std::filesystem::path& file) {
  if (Status s = checkExistingFile(file); !s.ok()) return s;
  auto db = Database::open(file);
  if (!db.ok()) return db.error();
  auto from = migrateStore(**db);
  if (!from.ok()) return from.error();
  if (Status s = (*db)->exec("PRAGMA journal_mode=WAL"); !s.ok()) return s;
  if (Status s = (*db)->exec("PRAGMA synchronous=NORMAL"); !s.ok()) return s;
  return std::make_shared<ModelContext>(*db);
}

Result<std::shared_ptr<ModelContext>> openChatStore(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return errors::format("storage: open: {}: {}", folder.string(), ec.message());
  return openChatStoreFile(folder / kChatStoreFileName);
}

Result<std::shared_ptr<ModelContext>> openInMemoryChatStore() {
  auto db = Database::open({});
  if (!db.ok()) return db.error();
  if (Status s = applySchema(**db, currentSchema()); !s.ok()) return s;
  return std::make_shared<ModelContext>(*db);
}

}  // namespace kandro::store
