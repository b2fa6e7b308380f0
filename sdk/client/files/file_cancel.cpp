// Transfers that end early: the app cancels its own upload or download, the
// service cancels one, or a reconnect abandons every download under way.
#include <unistd.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

frame::FramePtr cancelFrame(const std::string& fileID, const std::string& reason) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameFileCancel;
  f->Payload = frame::PayloadBytes::copyOf(mustJSON(frame::FileCancel{fileID, reason}));
  return f;
}

// Closes a receiver's file under its own mutex (never under the main lock),
// and deletes it when asked.
void closeReceiver(FileReceiver& r, bool remove) {
  std::lock_guard lk(r.mu);
  (void)r.closeFileLocked();
  r.pendingChunks.clear();
  r.pendingBytes = 0;
  if (remove) (void)::unlink(r.filePath.c_str());
}

// Closes an upload's file and ends its attempt's frames that still wait.
void closeUploadFile(UploadSession& s) {
  if (s.scope) s.scope->end();
  std::lock_guard lk(s.mu);
  (void)s.file.close();
}

std::string cancelKey(const std::string& name, const std::string& fileID) {
  return name.empty() ? fileID : name + "|" + fileID;
}

}  // namespace

Status Files::CancelUpload(const std::string& fileID) {
  std::shared_ptr<UploadSession> s;
  {
    std::unique_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.uploadSessions.find(fileID);
    if (it != fileManager_.uploadSessions.end()) {
      s = it->second;
      fileManager_.uploadSessions.erase(it);
    }
  }
  if (!s) return errors::format("no upload session found for fileID={}", fileID);
  closeUploadFile(*s);
  // The attempt no longer hears the service; wake it now instead of letting
  // it run into its next timeout.
  s->cancelled.release();
  // The cancel is for the connection the upload ran on: once that one is
  // replaced, the service that heard the upload is gone, and the cancel would
  // only meet the next upload of the file there.
  return sendScoped(cancelFrame(fileID, "upload"), env_.openScope(sessionEpoch()));
}

Status Files::CancelDownload(const std::string& fileID) {
  std::shared_ptr<FileReceiver> r;
  bool hadSession;
  {
    std::unique_lock lk(fileManager_.tablesMu);
    hadSession = fileManager_.downloadSessions.erase(fileID) != 0;
    if (auto it = fileManager_.receivers.find(fileID); it != fileManager_.receivers.end()) {
      r = it->second;
      fileManager_.receivers.erase(it);
    }
    fileManager_.downloadsStarted.erase(fileID);
    fileManager_.sealedDownloads.erase(fileID);
  }
  if (r) closeReceiver(*r, true);
  if (!r && !hadSession) return errors::format("no download session found for fileID={}", fileID);
  return sendPrioritized(cancelFrame(fileID, "download"));
}

void Files::handleFileCancel(const frame::Frame& f) {
  auto fc = frame::decodeJson<frame::FileCancel>(f.Payload.text());
  if (!fc.ok()) return;  // "invalid file cancel"
  logger_->info("file transfer cancelled",
                {log::str("file_id", fc->FileID), log::str("reason", fc->Reason)});
  const std::string& id = fc->FileID;
  std::string name;
  std::shared_ptr<UploadSession> up;
  std::shared_ptr<FileReceiver> r;
  {
    std::unique_lock lk(fileManager_.tablesMu);
    if (auto it = fileManager_.uploadSessions.find(id); it != fileManager_.uploadSessions.end()) {
      up = it->second;
      name = sanitizeFileName(baseName(up->localPath));
      fileManager_.uploadSessions.erase(it);
    }
    fileManager_.downloadSessions.erase(id);
    if (auto it = fileManager_.receivers.find(id); it != fileManager_.receivers.end()) {
      r = it->second;
      fileManager_.receivers.erase(it);
    }
    fileManager_.downloadsStarted.erase(id);
    fileManager_.sealedDownloads.erase(id);
  }
  if (up) {
    closeUploadFile(*up);
    up->cancelled.release();
  }
  if (r) {
    if (name.empty()) {
      std::lock_guard lk(r->mu);
      name = r->filename;
    }
    // The partly received file stays on disk.
    closeReceiver(*r, false);
  }
  if (auto h = hooks_.onFileCancel.get()) {
    safeGo("onFileCancel", [h, key = cancelKey(name, id), reason = fc->Reason] { h(key, reason); });
  }
}

std::vector<std::string> Files::abandonDownloads() {
  std::vector<std::string> keys;
  std::vector<std::shared_ptr<FileReceiver>> closing;
  {
    std::unique_lock lk(fileManager_.tablesMu);
    for (const std::string& id : fileManager_.downloadsStarted) {
      std::string name;
      if (auto it = fileManager_.receivers.find(id); it != fileManager_.receivers.end()) {
        closing.push_back(it->second);
        fileManager_.receivers.erase(it);
      }
      fileManager_.downloadSessions.erase(id);
      fileManager_.requestedDownloads.erase(id);
      keys.push_back(id);
    }
    fileManager_.downloadsStarted.clear();
  }
  // Names are read under each receiver's own mutex, after the main lock.
  for (size_t i = 0, j = 0; i < keys.size() && j < closing.size(); ++i) {
    if (closing[j]->fileID != keys[i]) continue;
    {
      std::lock_guard lk(closing[j]->mu);
      keys[i] = cancelKey(closing[j]->filename, keys[i]);
    }
    closeReceiver(*closing[j], true);
    ++j;
  }
  return keys;
}

void Files::downloadsLost(const std::vector<std::string>& keys) {
  auto h = hooks_.onFileCancel.get();
  if (!h) return;
  for (const auto& key : keys) {
    safeGo("onFileCancel", [h, key] { h(key, "connection lost"); });
  }
}

void Files::closeFileTransfers() {
  std::vector<std::shared_ptr<FileReceiver>> downloads, peers;
  std::vector<std::shared_ptr<UploadSession>> uploads;
  {
    // Taken out of the table, so that a finalisation under way leaves them
    // to this.
    std::unique_lock lk(fileManager_.tablesMu);
    for (auto& [id, r] : fileManager_.receivers) downloads.push_back(r);
    fileManager_.receivers.clear();
    for (auto& [id, s] : fileManager_.uploadSessions) uploads.push_back(s);
  }
  {
    std::unique_lock lk(fileManager_.mu);
    for (auto& [id, r] : fileManager_.peerReceivers) peers.push_back(r);
  }
  // A download cut off by Close is deleted, as after a reconnect: left under
  // its name, the part would pass for the whole file, and the next download
  // of it would take another name. The same for a peer's transfer that has
  // not ended: its sender cannot go on with it after Close.
  for (auto& r : downloads) closeReceiver(*r, true);
  for (auto& r : peers) closeReceiver(*r, true);
  for (auto& s : uploads) closeUploadFile(*s);
}

}  // namespace kandro::client
