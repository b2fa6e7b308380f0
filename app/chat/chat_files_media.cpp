// ChatFiles: downloads of incoming media files into the media folder,
// their progress and failures, the end of a media transfer, the automatic
// download by the network rules, and the upkeep after a connect.
//
// The media type and file id of a stored row come from a peer; they name a
// folder and a file only through `moveIntoMediaFolder` and
// `copyIntoMediaFolder`, which refuse anything but the six kinds and plain
// ids.
//
// A received voice note without its 64 levels has them measured from the
// decoded audio on the pool; the decode also fills the player's cache.
#include <QFileInfo>

#include "app/chat/chat_files.h"
#include "app/media/prep/local_media_cleaner.h"
#include "app/media/prep/media_folders.h"
#include "app/notes/voice_cache.h"
#include "app/store/model_context.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using Kind = KandroChatMessage::MessageKind;
using StoredState = KandroChatMessage::FileState;

// The file id of a report: the part after the first "|".
std::string reportFileId(const std::string& id) {
  const auto bar = id.find('|');
  return bar == std::string::npos ? id : id.substr(bar + 1);
}

std::optional<std::string> existingCopy(const store::MessagePtr& row) {
  return media::resolveMediaPath(row->filePath());
}

}  // namespace

void ChatFiles::beginMediaTransfer(const std::string& fileId) {
  transfers().beginMedia(fileId);
  emit transfersChanged();
}

void ChatFiles::finishMediaTransfer(const std::string& fileId, StoredState state) {
  transfers().endMedia(fileId);
  emit transfersChanged();
  const auto rows = storage().files().mediaMessages(fileId);
  for (const store::MessagePtr& m : rows) m->setFileState(state);
  if (rows.empty()) return;
  storage().saveChanges();
}

void ChatFiles::downloadMedia(const std::string& fileId) {
  const auto rows = storage().files().mediaMessages(fileId);
  std::optional<std::string> copy;
  for (const store::MessagePtr& m : rows) {
    if (m->filePath() && (copy = existingCopy(m))) break;
  }
  if (copy) {
    bool changed = false;
    for (const store::MessagePtr& m : rows) {
      if (m->filePath() == copy) continue;
      m->setFilePath(copy);
      m->setFileState(StoredState::done);
      changed = true;
    }
    if (changed) storage().saveChanges();
    return;
  }
  if (fileId.empty() || transfers().isMedia(fileId) || rows.empty()) return;
  const store::MessagePtr& row = rows.front();
  if (!row->mediaType()) return;
  if (row->mediaExpiresAt() && *row->mediaExpiresAt() <= store::now()) return;

  beginMediaTransfer(fileId);
  row->setFileState(StoredState::downloading);
  storage().saveChanges();

  const std::optional<std::string> sealed = row->sealedMediaJSON();
  std::optional<std::string> channel;
  if (row->mediaStore() == std::string("channel")) {
    if (auto chat = storage().chats().chat(row->chatId())) channel = chat->peerKandroId();
  }
  const std::string type = *row->mediaType();
  auto client = session().client();
  workers().run([w = &workers(), this, client, channel, sealed, type, fileId] {
    int status = -1;
    if (client) {
      if (channel) {
        status = client->transfers().downloadChannelMedia(*channel, fileId);
      } else if (!sealed) {
        status = client->transfers().downloadMedia(fileId, type);
      } else {
        status = client->transfers().downloadSealedMedia(*sealed);
      }
    }
    if (status == 0) return;
    w->post([this, fileId] {
      dropAwaitingForwards(fileId);
      finishMediaTransfer(fileId, StoredState::idle);
    });
  });
}

bool ChatFiles::mediaFileReceived(const std::string& reportId, const std::string& localPath) {
  const std::string id = reportFileId(reportId);
  const auto rows = storage().files().mediaMessages(id);
  if (rows.empty()) return false;
  const store::MessagePtr& first = rows.front();
  const QString folder = QString::fromStdString(first->mediaType().value_or("photo"));
  const QString path = media::moveIntoMediaFolder(QString::fromStdString(localPath), folder,
                                                  QString::fromStdString(id));
  for (const store::MessagePtr& m : rows) {
    m->setFilePath(path.toStdString());
    m->setFileState(StoredState::done);
  }
  const auto& thumb = first->mediaThumb();
  if (first->mediaType() == "voice" && (!thumb || thumb->size() != notes::kVoiceLevelCount)) {
    if (const auto voice = media::resolveMediaPath(first->filePath())) {
      startVoiceWaveform(QString::fromStdString(*voice), id);
    }
  }
  transfers().endMedia(id);
  emit transfersChanged();
  // Saved once the transfer has ended: one announcement names every chat of
  // the file, each row done.
  storage().saveChanges();
  return true;
}

void ChatFiles::startVoiceWaveform(const QString& path, const std::string& fileId) {
  workers().run<std::optional<store::Bytes>>(
      [path, fileId]() -> std::optional<store::Bytes> {
        const auto decoded = notes::decodeVoiceToPCM(path, QString::fromStdString(fileId));
        if (!decoded) return std::nullopt;
        return store::Bytes(decoded->levels.begin(), decoded->levels.end());
      },
      [this, fileId](std::optional<store::Bytes> waveform) {
        if (waveform) applyVoiceWaveform(fileId, *waveform);
      });
}

void ChatFiles::applyVoiceWaveform(const std::string& fileId, const store::Bytes& waveform) {
  const store::MessagePtr row = storage().messages().message(fileId);
  if (!row || row->mediaThumb() == waveform) return;
  row->setMediaThumb(waveform);
  storage().saveChanges();
}

bool ChatFiles::mediaTransferProgress(const std::string& reportId, std::int64_t done,
                                      std::int64_t total) {
  const std::string id = reportFileId(reportId);
  if (!transfers().isMedia(id)) return false;
  if (transfers().sampleMedia(id, done, total, transferNow())) emit transfersChanged();
  return true;
}

bool ChatFiles::mediaTransferFailed(const std::string& reportId, const std::string& reason) {
  const std::string id = reportFileId(reportId);
  const auto rows = storage().files().mediaMessages(id);
  if (rows.empty()) return false;
  if (reason == "expired") {
    for (const store::MessagePtr& m : rows) m->setMediaExpiresAt(store::now());
  }
  finishMediaTransfer(id, StoredState::idle);
  // A lost connection starts the download again, and the forwards waiting
  // for it keep waiting; any other end leaves them without a file.
  if (reason == "connection lost") {
    downloadMedia(id);
  } else {
    dropAwaitingForwards(id);
  }
  return true;
}

void ChatFiles::autoDownloadIfNeeded(const store::MessagePtr& row) {
  if (!row) return;
  if (row->kind() == Kind::post) {
    if (transferSeams.autoDownloadPostMedia) transferSeams.autoDownloadPostMedia(row);
    return;
  }
  if (row->kind() != Kind::media || row->fileState() == StoredState::done) return;
  if (!row->fileId() || !row->mediaType()) return;
  if (existingCopy(row)) return;
  if (shouldAutoDownload && shouldAutoDownload(*row->mediaType())) downloadMedia(*row->fileId());
}

void ChatFiles::resumeMediaOnConnect() {
  if (!mediaMaintained_) {
    mediaMaintained_ = true;
    relocateMediaFiles();
    const store::Date now = store::now();
    removeLocalMedia([now](const KandroChatMessage& m) { return isPastMediaKeepWindow(m, now); });
  }
  // Media without a file on the device, by the index of where files are
  // (any text is at least the empty text): no message text is read.
  store::FetchDescriptor<KandroChatMessage> d;
  d.predicate =
      store::message_col::filePath.isNull() && store::message_col::mediaType >= std::string();
  auto rows = storage().context().fetch(d);
  if (!rows.ok()) return;
  const store::Date now = store::now();
  for (const store::MessagePtr& m : *rows) {
    if (m->kind() != Kind::media) continue;
    if (m->mediaExpiresAt() && *m->mediaExpiresAt() <= now) continue;
    if (m->fileState() == StoredState::downloading && m->fileId()) {
      finishMediaTransfer(*m->fileId(), StoredState::idle);
    }
    autoDownloadIfNeeded(m);
  }
}

void ChatFiles::relocateMediaFiles() {
  store::FetchDescriptor<KandroChatMessage> d;
  // Every file the device keeps, by the index of where files are.
  d.predicate =
      store::message_col::filePath >= std::string() && store::message_col::mediaType.notNull();
  auto rows = storage().context().fetch(d);
  if (!rows.ok()) return;
  const QString ownDownloads = in_.documentsFolder + "/kandro-downloads";
  bool changed = false;
  for (const store::MessagePtr& m : *rows) {
    if (m->kind() != Kind::media || !m->filePath() || !m->fileId()) continue;
    const QString stored = QString::fromStdString(*m->filePath());
    if (auto found = media::resolveMediaPath(m->filePath());
        found && *found != *m->filePath() &&
        media::isInsideMediaFolder(QString::fromStdString(*found))) {
      m->setFilePath(found);
      changed = true;
      continue;
    }
    if (media::isInsideMediaFolder(stored)) continue;
    const QString folder = QString::fromStdString(m->mediaType().value_or("photo"));
    const QString id = QString::fromStdString(*m->fileId());
    // Only the app's own files are moved; a file anywhere else (the user's
    // own, which a stored path may name) is copied and left where it is.
    const bool own = media::isInsideAppFolder(stored) || media::isBelowFolder(stored, ownDownloads);
    const QString placed = own ? media::moveIntoMediaFolder(stored, folder, id)
                               : media::copyIntoMediaFolder(stored, folder, id);
    if (placed != stored) {
      m->setFilePath(placed.toStdString());
      changed = true;
    }
  }
  if (changed) storage().saveChanges();
}

void ChatFiles::removeLocalMedia(
    const std::function<bool(const store::KandroChatMessage&)>& accept) {
  media::LocalMediaCleaner cleaner(storage(), [this] { return transfers().mediaIds(); });
  cleaner.removeLocalMedia(accept);
}

void ChatFiles::clearMediaCache(const std::optional<std::string>& type) {
  media::LocalMediaCleaner cleaner(storage(), [this] { return transfers().mediaIds(); });
  cleaner.clearMedia(type);
}

void ChatFiles::clearDownloadedFiles() {
  media::LocalMediaCleaner cleaner(storage(), [this] {
    std::set<std::string> busy = transfers().mediaIds();
    busy.merge(transfers().downloadingIds());
    busy.merge(transfers().uploadingIds());
    return busy;
  });
  cleaner.clearDownloadedFiles();
  // Copies for opening that are gone are forgotten.
  transfers().forgetCopiesIf([](const QString& path) { return !QFileInfo::exists(path); });
}

bool ChatFiles::isPastMediaKeepWindow(const store::KandroChatMessage& row, store::Date now) {
  return media::isMediaExpired(row, now);
}

}  // namespace kandro::chat
