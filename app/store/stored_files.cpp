// StoredFiles: files on disk and the file bookkeeping of message rows.
#include <system_error>

#include "app/store/storage_service.h"
#include "app/store/stored_path.h"

namespace kandro::store {
namespace fs = std::filesystem;
namespace {

// The absolute, normalised form of `p` with symbolic links of the existing
// part resolved; the input itself when that cannot be worked out.
fs::path normalised(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return p.lexically_normal();
  fs::path out = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : out;
}

bool isWithin(const fs::path& path, const fs::path& root) {
  auto rel = path.lexically_relative(root);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

using Kind = KandroChatMessage::MessageKind;

}  // namespace

std::vector<MessagePtr> StoredFiles::mediaMessages(const Uuid& chatId) {
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::chatId == chatId &&
                (message_col::mediaType.notNull() || message_col::fileId.notNull());
  d.sortBy = {message_col::timestamp.descending()};
  return store_.context().fetch(d).valueOr({});
}

std::vector<MessagePtr> StoredFiles::mediaMessages(const std::string& fileId) {
  if (fileId.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = store_.context().fetch(d).valueOr({});
  std::erase_if(rows, [](const MessagePtr& m) { return m->kind() != Kind::media; });
  return rows;
}

std::vector<MessagePtr> StoredFiles::fileMessages(const std::string& fileId) {
  if (fileId.empty()) return {};
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = store_.context().fetch(d).valueOr({});
  std::erase_if(rows, [](const MessagePtr& m) {
    return m->kind() != Kind::fileNotif && m->kind() != Kind::fileReady;
  });
  return rows;
}

std::optional<std::string> StoredFiles::filePath(const std::string& fileId) {
  if (fileId.empty()) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId && message_col::filePath.notNull();
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return rows->front()->filePath();
}

std::optional<std::string> StoredFiles::sealedMediaJSON(const std::string& fileId) {
  if (fileId.empty()) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId && message_col::sealedMediaJSON.notNull();
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return rows->front()->sealedMediaJSON();
}

std::optional<fs::path> StoredFiles::resolveMediaPath(const std::optional<std::string>& path) {
  return relocatedStoredPath(path, "/Media/", store_.options().mediaFolder);
}

fs::path StoredFiles::resolvedOrStored(const std::string& stored) {
  return normalised(resolveMediaPath(stored).value_or(fs::path(stored)));
}

bool StoredFiles::isInsideFileRoots(const fs::path& path) const {
  // The file itself is not resolved: removing a link removes the link only.
  fs::path target = normalised(path.parent_path()) / path.filename();
  for (const fs::path& root : store_.options().fileRoots) {
    if (isWithin(target, normalised(root))) return true;
  }
  return false;
}

void StoredFiles::removeOwnedFile(const fs::path& path) const {
  if (path.empty() || !path.has_filename() || !isInsideFileRoots(path)) return;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);
}

void StoredFiles::releaseFileIdIfUnreferenced(const KandroChatMessage& message) {
  if (!store_.options().fileIdReleased || !message.fileId() || message.fileId()->empty()) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == *message.fileId() && message_col::id != message.id();
  auto others = store_.context().fetch(d);
  if (!others.ok() || !others->empty()) return;
  store_.options().fileIdReleased(*message.fileId());
}

void StoredFiles::deleteFileIfUnreferenced(const KandroChatMessage& message) {
  releaseFileIdIfUnreferenced(message);
  if (!message.filePath()) return;
  const std::string& stored = *message.filePath();
  const fs::path target = resolvedOrStored(stored);
  // Another row may name the same file by another text (an older container
  // path, a relative form): the rows compared are those whose own path
  // resolves to the file about to be removed.
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::filePath.notNull() && message_col::id != message.id() &&
                (message_col::filePath.endsWithLoosely(fs::path(stored).filename().string()) ||
                 message_col::filePath.endsWithLoosely(target.filename().string()));
  auto others = store_.context().fetch(d);
  if (!others.ok()) return;  // unknown: the file may still be in use
  for (const MessagePtr& other : *others) {
    if (resolvedOrStored(*other->filePath()) == target) return;
  }
  removeOwnedFile(target);
}

std::optional<Uuid> StoredFiles::setFileState(const std::string& fileId,
                                              KandroChatMessage::FileState state) {
  if (!store_.configured()) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  // Every row of the file: a file forwarded or announced into several chats
  // has one row in each, and all of them travel together.
  for (const MessagePtr& m : *rows) m->setFileState(state);
  store_.saveChanges();
  return rows->front()->chatId();
}

void StoredFiles::setFileDownloaded(const std::string& fileId, const std::string& path) {
  if (!store_.configured() || fileId.empty()) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return;
  for (const MessagePtr& m : *rows) {
    m->setFileState(KandroChatMessage::FileState::done);
    m->setFilePath(path);
  }
  store_.saveChanges();
}

void StoredFiles::setMessageId(const std::string& fileId, const std::string& wireId) {
  if (!store_.configured() || wireId.empty() || wireId == fileId) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return;
  const MessagePtr& first = rows->front();
  if (first->messageId()) return;
  first->setMessageId(wireId);
  store_.saveChanges();
}

}  // namespace kandro::store
