// StorageService: files on disk and the file bookkeeping of message rows.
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

}  // namespace

std::optional<fs::path> StorageService::resolveMediaPath(const std::optional<std::string>& path) {
  return relocatedStoredPath(path, "/Media/", options_.mediaFolder);
}

fs::path StorageService::resolvedOrStored(const std::string& stored) {
  return normalised(resolveMediaPath(stored).value_or(fs::path(stored)));
}

bool StorageService::isInsideFileRoots(const fs::path& path) const {
  // The file itself is not resolved: removing a link removes the link only.
  fs::path target = normalised(path.parent_path()) / path.filename();
  for (const fs::path& root : options_.fileRoots) {
    if (isWithin(target, normalised(root))) return true;
  }
  return false;
}

void StorageService::removeOwnedFile(const fs::path& path) const {
  if (path.empty() || !path.has_filename() || !isInsideFileRoots(path)) return;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);
}

void StorageService::releaseFileIdIfUnreferenced(const KandroChatMessage& message) {
  if (!options_.fileIdReleased || !message.fileId() || message.fileId()->empty()) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == *message.fileId() && message_col::id != message.id();
  auto others = context().fetch(d);
  if (!others.ok() || !others->empty()) return;
  options_.fileIdReleased(*message.fileId());
}

void StorageService::deleteFileIfUnreferenced(const KandroChatMessage& message) {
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
  auto others = context().fetch(d);
  if (!others.ok()) return;  // unknown: the file may still be in use
  for (const MessagePtr& other : *others) {
    if (resolvedOrStored(*other->filePath()) == target) return;
  }
  removeOwnedFile(target);
}

std::optional<Uuid> StorageService::setFileState(const std::string& fileId,
                                                 KandroChatMessage::FileState state) {
  if (!context_) return std::nullopt;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = context_->fetch(d);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  // Every row of the file: a file forwarded or announced into several chats
  // has one row in each, and all of them travel together.
  for (const MessagePtr& m : *rows) m->setFileState(state);
  saveChanges();
  return rows->front()->chatId();
}

void StorageService::setFileDownloaded(const std::string& fileId, const std::string& path) {
  if (!context_ || fileId.empty()) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = context_->fetch(d);
  if (!rows.ok() || rows->empty()) return;
  for (const MessagePtr& m : *rows) {
    m->setFileState(KandroChatMessage::FileState::done);
    m->setFilePath(path);
  }
  saveChanges();
}

void StorageService::setMessageId(const std::string& fileId, const std::string& wireId) {
  if (!context_ || wireId.empty() || wireId == fileId) return;
  FetchDescriptor<KandroChatMessage> d;
  d.predicate = message_col::fileId == fileId;
  auto rows = context_->fetch(d);
  if (!rows.ok() || rows->empty()) return;
  const MessagePtr& first = rows->front();
  if (first->messageId()) return;
  first->setMessageId(wireId);
  saveChanges();
}

}  // namespace kandro::store
