// The front door of downloads: announcements from the service, the app's
// requests for announced files, and the callback setters.
#include "internal/logger/logger.h"
#include "internal/text/shown_file_name.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

void Files::OnFileReceived(std::function<void(const frame::ReceivedFile&)> h) {
  std::unique_lock lk(fileManager_.tablesMu);
  hooks_.onFileReceived.set(std::move(h));
}

void Files::OnFileAvailable(std::function<void(const frame::FileAvailable&)> h) {
  std::unique_lock lk(fileManager_.tablesMu);
  hooks_.onFileAvailable.set(std::move(h));
}

void Files::OnFileCancel(std::function<void(const std::string&, const std::string&)> h) {
  std::unique_lock lk(fileManager_.tablesMu);
  hooks_.onFileCancel.set(std::move(h));
}

Status Files::DownloadFile(const std::string& fileID) { return download(fileID, "", ""); }

Status Files::DownloadMedia(const std::string& fileID, const std::string& mediaType) {
  return download(fileID, mediaType, "");
}

Status Files::DownloadChannelMedia(const std::string& room, const std::string& fileID) {
  return download(fileID, "", room);
}

Status Files::download(const std::string& fileID, const std::string& mediaType,
                       const std::string& room) {
  {
    std::unique_lock lk(fileManager_.tablesMu);
    if (!fileManager_.downloadsStarted.insert(fileID).second) {
      lk.unlock();
      logger_->debug("download already in progress, ignoring duplicate DownloadFile call",
                     {log::str("file_id", fileID)});
      return okStatus();
    }
  }
  auto unstart = [&] {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.downloadsStarted.erase(fileID);
  };
  const uint32_t streamID = static_cast<uint32_t>(clock_.unixNanos());
  auto dir = ensureDownloadDir(options_.DownloadDir);
  if (!dir.ok()) {
    unstart();
    return errors::wrap(dir.error(), "failed to create download directory");
  }
  auto r = std::make_shared<FileReceiver>();
  r->fileID = fileID;
  r->filename = fileID;
  r->senderID = "unknown";
  {
    std::shared_lock lk(fileManager_.mu);
    auto it = fileManager_.availableFiles.find(fileID);
    if (it != fileManager_.availableFiles.end()) {
      r->filename = it->second.Filename;
      r->size = it->second.Size;
      r->senderID = it->second.SenderID;
      r->mime = it->second.MIME;
      r->metadataKnown = true;
    }
  }
  if (r->metadataKnown) {
    logger_->debug("using metadata from availableFiles",
                   {log::str("file_id", fileID), log::str("filename", r->filename),
                    log::integer("size", r->size)});
  } else {
    logger_->debug("file metadata not known yet, downloading under the file id",
                   {log::str("file_id", fileID)});
  }
  // The name came from the network: it lands as a safe, fresh file and never
  // replaces one that is already there.
  auto placed = createUniqueFile(*dir, r->filename);
  if (!placed.ok()) {
    unstart();
    return errors::wrap(placed.error(), "failed to create output file");
  }
  r->filePath = placed->path;
  r->filename = baseName(placed->path);
  r->file = std::move(placed->file);
  r->digest = std::make_unique<digest::TrailingDigest>(r->file.fd());
  // The session is in place before the request goes: a small file can arrive
  // and complete before sendPrioritized returns, and a session added after
  // its completion would be left behind for the next download of that file.
  auto session = std::make_shared<DownloadSession>();
  session->fileID = fileID;
  session->streamID = streamID;
  session->wc = stream::NewWindowController();
  {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.receivers[fileID] = r;
    fileManager_.requestedDownloads.insert(fileID);
    fileManager_.downloadSessions[fileID] = session;
  }
  frame::FileDownloadRequest req{fileID, 0, mediaType, room};
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameFileDownloadRequest;
  f->Flags = 4;
  f->StreamID = streamID;
  f->Payload = frame::PayloadBytes::copyOf(mustJSON(req));
  if (Status s = sendPrioritized(std::move(f)); !s.ok()) {
    {
      std::unique_lock lk(fileManager_.tablesMu);
      fileManager_.downloadsStarted.erase(fileID);
      fileManager_.requestedDownloads.erase(fileID);
      fileManager_.receivers.erase(fileID);
      if (auto it = fileManager_.downloadSessions.find(fileID);
          it != fileManager_.downloadSessions.end() && it->second == session) {
        fileManager_.downloadSessions.erase(it);
      }
    }
    std::lock_guard rl(r->mu);
    (void)r->closeFileLocked();
    return errors::wrap(s, "failed to request file download from server");
  }
  logger_->debug("file download requested from server", {log::str("file_id", fileID)});
  return okStatus();
}

std::vector<AvailableFile> Files::GetAvailableFiles() {
  std::vector<AvailableFile> out;
  std::shared_lock lk(fileManager_.mu);
  for (const auto& [id, fa] : fileManager_.availableFiles) {
    out.push_back({fa.FileID, fa.Filename, fa.Size, fa.SenderID, fa.MIME, fa.SHA256});
  }
  return out;
}

Result<std::string> Files::DownloadNext() {
  std::string id;
  {
    std::shared_lock lk(fileManager_.mu);
    if (fileManager_.availableFiles.empty()) {
      return errors::make("no files available for download");
    }
    id = fileManager_.availableFiles.begin()->first;
  }
  if (Status s = download(id, "", ""); !s.ok()) return s;
  return id;
}

void Files::handleFileAvailable(const frame::Frame& f) {
  auto fa = frame::decodeJson<frame::FileAvailable>(f.Payload.text());
  if (!fa.ok()) return;  // "invalid file available metadata"
  fa->Filename = text::shownFileName(fa->Filename);
  const std::string& id = fa->FileID;
  logger_->debug("file available for download from server",
                 {log::str("file_id", id), log::str("filename", fa->Filename),
                  log::integer("size", fa->Size), log::str("sender", fa->SenderID)});
  if (!fa->RecipientID.empty() && dedup_.sentFileHere(id)) {
    (void)dedup_.checkAndMarkFileReceived(id, fa->Sequence);
    return;
  }
  adoptDownloadMetadata(*fa);
  {
    std::unique_lock lk(fileManager_.tablesMu);
    if (fileManager_.requestedDownloads.erase(id) != 0) return;
  }
  if (dedup_.checkAndMarkFileReceived(id, fa->Sequence)) {
    logger_->debug("skipping duplicate FrameFileAvailable (already-seen file id)",
                   {log::str("file_id", id), log::uinteger("seq", fa->Sequence)});
    return;
  }
  logger_->debug("file available for download",
                 {log::str("file_id", id), log::str("filename", fa->Filename),
                  log::str("size_mb", fmt::format("{}", static_cast<double>(fa->Size) / 1e6)),
                  log::str("sender", fa->SenderID)});
  bool receiving, pending, available;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    receiving = fileManager_.receivers.count(id) != 0;
    pending = fileManager_.downloadSessions.count(id) != 0;
  }
  {
    std::shared_lock lk(fileManager_.mu);
    available = fileManager_.availableFiles.count(id) != 0;
  }
  if (receiving || pending || available) {
    logger_->debug(
        "ignoring duplicate FrameFileAvailable",
        {log::str("file_id", id), log::boolean("already_receiving", receiving),
         log::boolean("pending_session", pending), log::boolean("already_available", available)});
    return;
  }
  {
    std::unique_lock lk(fileManager_.mu);
    fileManager_.availableFiles[id] = *fa;
  }
  logger_->debug("file stored for download via caller's OnFileAvailable -> DownloadFile",
                 {log::str("file_id", id), log::str("filename", fa->Filename)});
  if (auto h = hooks_.onFileAvailable.get()) {
    safeGo("onFileAvailable", [h, rec = *fa] { h(rec); });
  }
}

void Files::adoptDownloadMetadata(const frame::FileAvailable& fa) {
  std::shared_ptr<FileReceiver> r;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.receivers.find(fa.FileID);
    if (it != fileManager_.receivers.end()) r = it->second;
  }
  if (!r || fa.Filename.empty()) return;
  std::lock_guard lk(r->mu);
  if (r->metadataKnown) return;
  // The file stays open under the rename; later chunks go into it as before.
  auto moved = renameUnique(r->filePath, dirName(r->filePath), fa.Filename);
  if (moved.ok()) {
    r->filePath = *moved;
    r->filename = baseName(*moved);
  } else {
    logger_->warn("could not rename download to its real name",
                  {log::str("file_id", fa.FileID), log::err(moved.error())});
  }
  r->size = fa.Size;
  r->senderID = fa.SenderID;
  r->mime = fa.MIME;
  r->metadataKnown = true;
}

}  // namespace kandro::client
