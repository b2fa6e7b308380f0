// Legacy peer-to-peer transfers (frames 240 to 242): pushed without a
// request, received into the download folder and handed to the app. Their
// frames arrive unasked, so every name is made safe and unique, files are
// bounded in size, the number of open transfers is bounded, and receivers
// that went quiet are reaped with their partial files.
#include <unistd.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/file_chunk_header.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

void Files::handleLegacyFileFrame(const frame::Frame& f) {
  reapIdlePeerReceivers();
  Status s;
  switch (f.Type) {
    case frame::FrameFileMetadata:
      s = handlePeerMetadata(f);
      break;
    case frame::FrameFileChunk:
      s = handlePeerChunk(f);
      break;
    default:
      s = handlePeerEnd(f);
      break;
  }
  if (!s.ok()) logger_->debug("peer file frame not taken", {log::err(s)});
}

void Files::reapIdlePeerReceivers() {
  std::vector<std::shared_ptr<FileReceiver>> idle;
  const auto now = clock_.now();
  {
    std::unique_lock lk(fileManager_.mu);
    for (auto it = fileManager_.peerReceivers.begin(); it != fileManager_.peerReceivers.end();) {
      // lastActivity is written under the manager's lock as well.
      if (now - it->second->lastActivity > kPeerReceiverIdle) {
        idle.push_back(it->second);
        it = fileManager_.peerReceivers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& r : idle) {
    std::lock_guard lk(r->mu);
    logger_->warn("peer file transfer went quiet, dropping it", {log::str("file_id", r->fileID)});
    (void)r->file.close();
    (void)::unlink(r->filePath.c_str());
  }
}

Status Files::handlePeerMetadata(const frame::Frame& f) {
  auto meta = frame::decodeJson<frame::FileMetadata>(f.Payload.text());
  if (!meta.ok()) {
    logger_->debug("failed to unmarshal file metadata", {log::err(meta.error())});
    return errors::wrap(meta.error(), "invalid file metadata");
  }
  const std::string& id = meta->FileID;
  bool active;
  std::shared_ptr<DownloadSession> session;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    active = fileManager_.receivers.count(id) != 0;
    if (auto it = fileManager_.downloadSessions.find(id);
        it != fileManager_.downloadSessions.end()) {
      session = it->second;
    }
  }
  if (active) {
    if (session) {
      std::lock_guard lk(session->mu);
      if (meta->WindowSize > 0) {
        session->wc->SetWindowSize(meta->WindowSize);
        logger_->debug("applied sliding window size from metadata",
                       {log::str("file_id", id), log::integer("window_size", meta->WindowSize)});
      }
      if (meta->SuggestedChunkSize > 0) {
        session->wc->SetChunkSize(meta->SuggestedChunkSize);
        logger_->debug(
            "applied chunk size from metadata",
            {log::str("file_id", id), log::integer("chunk_size", meta->SuggestedChunkSize)});
      }
    }
    logger_->debug("skipping legacy P2P metadata: server-mediated download already active",
                   {log::str("file_id", id), log::str("filename", meta->Filename)});
    return okStatus();
  }
  if (meta->Size > kMaxPeerFileBytes) return errors::make("file too large");
  {
    std::shared_lock lk(fileManager_.mu);
    if (fileManager_.peerReceivers.size() >= kMaxPeerReceivers &&
        fileManager_.peerReceivers.count(id) == 0) {
      return errors::make("too many peer file transfers");
    }
  }
  auto dir = ensureDownloadDir(options_.DownloadDir);
  if (!dir.ok()) return errors::wrap(dir.error(), "failed to create downloads directory");
  auto placed = createUniqueFile(*dir, meta->Filename);
  if (!placed.ok()) return errors::wrap(placed.error(), "failed to create file");
  auto r = std::make_shared<FileReceiver>();
  r->fileID = id;
  r->filename = baseName(placed->path);
  r->size = meta->Size;
  r->mime = meta->MIME;
  r->senderID = meta->SenderID;
  r->filePath = placed->path;
  r->file = std::move(placed->file);
  r->lastActivity = clock_.now();
  std::shared_ptr<FileReceiver> replaced;
  {
    std::unique_lock lk(fileManager_.mu);
    auto& slot = fileManager_.peerReceivers[id];
    replaced = std::move(slot);
    slot = r;
  }
  if (replaced) {
    // The replaced transfer can no longer be reached: its part goes.
    std::lock_guard lk(replaced->mu);
    (void)replaced->file.close();
    (void)::unlink(replaced->filePath.c_str());
  }
  logger_->debug(
      "peer file transfer started",
      {log::str("file_id", id), log::str("filename", r->filename), log::integer("size", r->size)});
  return okStatus();
}

Status Files::handlePeerChunk(const frame::Frame& f) {
  SplitChunk c;
  Error err;
  switch (splitChunkPayload(f.Payload.bytes(), c, err)) {
    case ChunkSplitError::noSeparator:
      return errors::make("missing RS separator in chunk payload");
    case ChunkSplitError::badHeader:
      return errors::wrap(err, "invalid file chunk metadata");
    case ChunkSplitError::none:
      break;
  }
  const std::string& id = c.header.FileID;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    if (fileManager_.receivers.count(id) != 0) {
      logger_->debug("skipping legacy P2P chunk: server-mediated download active",
                     {log::str("file_id", id), log::integer("index", c.header.Index)});
      return okStatus();
    }
  }
  std::shared_ptr<FileReceiver> r;
  {
    std::unique_lock lk(fileManager_.mu);
    if (auto it = fileManager_.peerReceivers.find(id); it != fileManager_.peerReceivers.end()) {
      r = it->second;
      r->lastActivity = clock_.now();
    }
  }
  if (!r) {
    logger_->warn("received chunk for unknown file", {log::str("file_id", id)});
    return errors::make("unknown file transfer");
  }
  std::unique_lock lk(r->mu);
  if (r->written + static_cast<int64_t>(c.data.size()) > kMaxPeerFileBytes) {
    // Past the size limit the transfer ends: its receiver and file go.
    (void)r->file.close();
    (void)::unlink(r->filePath.c_str());
    lk.unlock();
    std::unique_lock ml(fileManager_.mu);
    if (auto it = fileManager_.peerReceivers.find(id);
        it != fileManager_.peerReceivers.end() && it->second == r) {
      fileManager_.peerReceivers.erase(it);
    }
    return errors::make("file too large");
  }
  if (Status s = r->file.append(c.data); !s.ok()) return errors::wrap(s, "failed to write chunk");
  r->written += static_cast<int64_t>(c.data.size());
  return okStatus();
}

Status Files::handlePeerEnd(const frame::Frame& f) {
  auto end = frame::decodeJson<frame::FileEnd>(f.Payload.text());
  if (!end.ok()) return errors::wrap(end.error(), "invalid file end metadata");
  const std::string& id = end->FileID;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    if (fileManager_.receivers.count(id) != 0) {
      logger_->debug("skipping legacy P2P FileEnd: server-mediated download active",
                     {log::str("file_id", id)});
      return okStatus();
    }
  }
  std::shared_ptr<FileReceiver> r;
  {
    std::shared_lock lk(fileManager_.mu);
    if (auto it = fileManager_.peerReceivers.find(id); it != fileManager_.peerReceivers.end()) {
      r = it->second;
    }
  }
  if (!r) {
    logger_->warn("received FileEnd for unknown file", {log::str("file_id", id)});
    return errors::make("unknown file transfer");
  }
  frame::ReceivedFile rf;
  {
    std::lock_guard lk(r->mu);
    if (Status s = r->file.close(); !s.ok()) {
      logger_->warn("failed to close received file", {log::err(s)});
    }
    {
      std::unique_lock ml(fileManager_.mu);
      if (auto it = fileManager_.peerReceivers.find(id);
          it != fileManager_.peerReceivers.end() && it->second == r) {
        fileManager_.peerReceivers.erase(it);
      }
    }
    rf = frame::ReceivedFile{id, r->filename, r->written, r->senderID, r->filePath, r->mime};
  }
  if (auto h = hooks_.onFileReceived.get()) {
    safeGo("onFileReceived", [h, rf] { h(rf); });
    logger_->info("file transfer completed (legacy P2P)",
                  {log::str("file_id", id), log::str("filename", rf.Filename)});
  }
  return okStatus();
}

}  // namespace kandro::client
