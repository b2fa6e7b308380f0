#include "app/store/chat_store.h"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <system_error>

#include "app/store/migration_plan.h"
#include "app/store/store_salvage.h"
#include "app/store/store_shape.h"

namespace kandro::store {
namespace {

// Store files this process created. A store file is empty only between its
// creation and its first write, so an empty file made by anyone else (or by an
// earlier start) is not a new store: something emptied it.
std::mutex createdMutex;
std::set<std::string> createdFiles;

std::string fileKey(const std::filesystem::path& file) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(file, ec);
  return (ec ? file : abs).lexically_normal().string();
}

bool createdHere(const std::filesystem::path& file) {
  std::lock_guard lock(createdMutex);
  return createdFiles.count(fileKey(file)) != 0;
}

void noteCreated(const std::filesystem::path& file) {
  std::lock_guard lock(createdMutex);
  createdFiles.insert(fileKey(file));
}

// What a look at an existing file, read-only, found.
struct Inspection {
  bool exists = false;
  std::shared_ptr<Database> db;
  StoreShape shape;
  int version = 0;
  // Set when the file must not be written: damaged, or not writable.
  std::optional<Error> refusal;
};

Error withReason(const Error& sentinel, const std::string& detail) {
  return errors::withCauses(sentinel.message() + ": " + detail, {sentinel});
}

// Looks at the file without writing anything to it or beside it. Fails for a
// file that is not a store of a known version; a damaged or read-only store
// is readable and comes back with its refusal.
Result<Inspection> inspect(const std::filesystem::path& file) {
  Inspection out;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (!Database::isWritable(file.has_parent_path() ? file.parent_path() : ".")) {
      return withReason(ErrReadOnlyStore, "its folder may not be written");
    }
    return out;
  }
  out.exists = true;
  if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 &&
      !ec) {
    if (createdHere(file)) return out;
    return errors::withCauses(ErrEmptyStoreFile.message() + " (0 bytes)", {ErrEmptyStoreFile});
  }
  auto db = Database::openReadOnly(file);
  if (!db.ok()) return db.error();
  auto shape = readStoreShape(**db);
  if (!shape.ok()) {
    // SQLite found damage before it could even list the tables.
    if ((sqlite3_errcode((*db)->handle()) & 0xff) == SQLITE_CORRUPT) {
      return withReason(ErrDamagedStore, shape.error().message());
    }
    return shape.error();
  }
  auto version = matchStoreVersion(*shape);
  if (!version.ok()) return version.error();
  out.db = *db;
  out.shape = std::move(*shape);
  out.version = *version;
  if (auto problem = quickCheck(**db)) {
    out.refusal = withReason(ErrDamagedStore, *problem);
  } else if (!Database::isWritable(file)) {
    out.refusal = withReason(ErrReadOnlyStore, "no write permission");
  } else if (file.has_parent_path() && !Database::isWritable(file.parent_path())) {
    out.refusal = withReason(ErrReadOnlyStore, "its folder may not be written");
  }
  return out;
}

Result<std::shared_ptr<ModelContext>> openAndProbe(const std::filesystem::path& file);

// Opens the file for writing, migrates it and makes sure it takes a write. A
// file this call created and could not fill is removed again, so that the next
// start does not meet an empty file it did not make.
Result<std::shared_ptr<ModelContext>> openForWriting(const std::filesystem::path& file,
                                                     bool exists) {
  if (!exists) noteCreated(file);
  auto opened = openAndProbe(file);
  if (opened.ok() || exists) return opened;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 &&
      !ec) {
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
      std::filesystem::remove(file.string() + companion, ec);
    }
    std::filesystem::remove(file, ec);
  }
  return opened;
}

Result<std::shared_ptr<ModelContext>> openAndProbe(const std::filesystem::path& file) {
  auto db = Database::open(file);
  if (!db.ok()) return db.error();
  if (sqlite3_db_readonly((*db)->handle(), "main") == 1) {
    return withReason(ErrReadOnlyStore, "no write permission");
  }
  auto from = migrateStore(**db);
  if (!from.ok()) return from.error();
  if (Status s = (*db)->exec("PRAGMA journal_mode=WAL"); !s.ok()) return s;
  if (Status s = (*db)->exec("PRAGMA synchronous=NORMAL"); !s.ok()) return s;
  // A store that opens but cannot save (a full disk, an I/O error) is found
  // here rather than at the first message: rewrite the version, which makes
  // the store write a page without changing anything.
  auto version = recordedVersion(**db);
  if (!version.ok()) return version.error();
  Status probe =
      (*db)->exec(fmt::format("BEGIN IMMEDIATE; PRAGMA user_version = {}; COMMIT", *version));
  if (!probe.ok()) {
    if ((*db)->inTransaction()) (void)(*db)->exec("ROLLBACK");  // nothing was changed
    return errors::wrap(probe, "storage: the store cannot be written");
  }
  return std::make_shared<ModelContext>(*db);
}

}  // namespace

const SchemaVersion& currentSchema() { return chatSchema(kCurrentSchemaVersion); }

Result<std::shared_ptr<ModelContext>> openChatStoreFile(const std::filesystem::path& file) {
  auto inspection = inspect(file);
  if (!inspection.ok()) return inspection.error();
  if (inspection->refusal) return *inspection->refusal;
  inspection->db.reset();
  return openForWriting(file, inspection->exists);
}

Result<ChatStoreOpening> openChatStoreForApp(const std::filesystem::path& file) {
  ChatStoreOpening out;
  auto fallBack = [&out](const Error& why) -> Result<ChatStoreOpening> {
    out.problem = why.message();
    auto memory = openInMemoryChatStore();
    if (!memory.ok()) return memory.error();
    out.context = *memory;
    return out;
  };
  auto inspection = inspect(file);
  if (!inspection.ok()) return fallBack(inspection.error());
  Error refusal = inspection->refusal.value_or(Error());
  if (!inspection->refusal) {
    std::shared_ptr<Database> reader = std::move(inspection->db);
    auto opened = openForWriting(file, inspection->exists);
    if (opened.ok()) {
      out.context = *opened;
      return out;
    }
    // Only a file the platform opened read-only is shown from a copy; any
    // other failure to write falls back to the empty store.
    if (!errors::is(opened.error(), ErrReadOnlyStore) || !reader) {
      return fallBack(opened.error());
    }
    refusal = opened.error();
    inspection->db = std::move(reader);
  }
  if (!inspection->db) return fallBack(refusal);
  auto copy = copyReadableStore(*inspection->db, inspection->shape, inspection->version);
  if (!copy.ok()) return fallBack(refusal);
  out.problem = refusal.message();
  out.context = std::make_shared<ModelContext>(copy->db);
  out.readOnlyCopy = true;
  out.incomplete = copy->incomplete;
  return out;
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
