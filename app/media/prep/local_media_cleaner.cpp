#include "app/media/prep/local_media_cleaner.h"

#include <filesystem>

#include <QString>

#include "app/media/prep/media_folders.h"
#include "app/store/storage_service.h"

namespace kandro::media {
namespace {

namespace fs = std::filesystem;
using store::KandroChatMessage;
using store::MessagePtr;
using Kind = KandroChatMessage::MessageKind;
using FileState = KandroChatMessage::FileState;

constexpr double kSecondsPerDay = 86400.0;

std::vector<MessagePtr> rowsWithLocalFile(store::StorageService& storage) {
  store::FetchDescriptor<KandroChatMessage> d;
  // By the index of where files are (any text is at least the empty text).
  d.predicate = store::message_col::filePath >= std::string();
  return storage.context().fetch(d).valueOr({});
}

// A row whose file is still on its way stays as it is.
bool isBusy(const KandroChatMessage& m, const std::set<std::string>& transfers) {
  if (!m.fileId() || transfers.count(*m.fileId())) return true;
  const auto state = m.fileState();
  return state == FileState::downloading || state == FileState::uploaded;
}

void removeFile(const std::optional<std::string>& path) {
  if (!path) return;
  std::error_code ec;
  fs::remove(*path, ec);
}

void forget(KandroChatMessage& m) {
  m.setFilePath(std::nullopt);
  m.setFileState(FileState::done);
}

}  // namespace

bool isMediaExpired(const KandroChatMessage& message, store::Date now) {
  const int days = mediaKeepDays();
  if (days < 1) return false;
  return message.timestamp() < now - store::Seconds(static_cast<double>(days) * kSecondsPerDay);
}

LocalMediaCleaner::LocalMediaCleaner(store::StorageService& storage, InTransfer inTransfer)
    : storage_(storage), inTransfer_(std::move(inTransfer)) {}

std::set<std::string> LocalMediaCleaner::transfers() const {
  std::set<std::string> ids = inTransfer_ ? inTransfer_() : std::set<std::string>{};
  store::FetchDescriptor<KandroChatMessage> d;
  d.predicate = store::message_col::fileState ==
                    std::string(KandroChatMessage::rawValue(FileState::downloading)) &&
                store::message_col::fileId.notNull();
  for (const MessagePtr& m : storage_.context().fetch(d).valueOr({})) ids.insert(*m->fileId());
  return ids;
}

void LocalMediaCleaner::clearMediaRows(const std::function<bool(const KandroChatMessage&)>& accept,
                                       const std::set<std::string>& transfers) {
  std::set<store::Uuid> changed;
  for (const MessagePtr& m : rowsWithLocalFile(storage_)) {
    if (m->kind() != Kind::media || !m->mediaType()) continue;
    if (!accept(*m) || isBusy(*m, transfers)) continue;
    removeFile(resolveMediaPath(m->filePath()));
    forget(*m);
    changed.insert(m->chatId());
  }
  finish(changed);
}

void LocalMediaCleaner::removeLocalMedia(
    const std::function<bool(const KandroChatMessage&)>& accept) {
  clearMediaRows(accept, transfers());
}

void LocalMediaCleaner::clearMedia(const std::optional<std::string>& kind) {
  const std::set<std::string> busy = transfers();
  clearMediaRows([&kind](const KandroChatMessage& m) { return !kind || m.mediaType() == kind; },
                 busy);
  const fs::path root = mediaRootFolder().toStdString();
  for (const char* folder : kMediaKinds) {
    if (kind && *kind != folder) continue;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root / folder, ec)) {
      if (busy.count(e.path().stem().string())) continue;
      std::error_code removeEc;
      fs::remove_all(e.path(), removeEc);
    }
  }
}

void LocalMediaCleaner::clearDownloadedFiles() {
  std::set<store::Uuid> changed;
  for (const MessagePtr& m : rowsWithLocalFile(storage_)) {
    if (m->kind() != Kind::fileNotif) continue;
    const auto state = m->fileState();
    if (state != FileState::done && state != FileState::idle) continue;
    removeFile(downloadsCopyURL(m->filePath()));
    forget(*m);
    changed.insert(m->chatId());
  }
  if (transfers().empty()) {
    std::error_code ec;
    for (const fs::directory_entry& e :
         fs::directory_iterator(downloadsFolder().toStdString(), ec)) {
      std::error_code removeEc;
      fs::remove_all(e.path(), removeEc);
    }
  }
  finish(changed);
}

void LocalMediaCleaner::finish(const std::set<store::Uuid>& changedChats) {
  if (changedChats.empty()) return;
  // The store announces each chat whose rows lost their files.
  storage_.saveChanges();
}

}  // namespace kandro::media
