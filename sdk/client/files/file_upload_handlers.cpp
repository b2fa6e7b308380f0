// The service's frames about uploads: the answer to an upload's metadata,
// chunks and ends echoed for an upload session, acknowledgements (routed to
// the waiting attempt), and download requests (only logged).
#include "internal/logger/logger.h"
#include "sdk/client/files/file_chunk_header.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

void Files::handleFileUploadMetadata(const frame::Frame& f) {
  auto meta = frame::decodeJson<frame::FileUploadMetadata>(f.Payload.text());
  if (!meta.ok()) {
    logger_->debug("failed to unmarshal file upload metadata", {log::err(meta.error())});
    return;  // "invalid file upload metadata"
  }
  logger_->debug("received file upload notification from server",
                 {log::str("file_id", meta->FileID), log::str("filename", meta->Filename),
                  log::integer("size", meta->Size), log::str("recipient", meta->Recipient)});
  const std::string& status = meta->Status;
  if (status == "ready" || status == "resume" || status == "refused") {
    std::shared_ptr<UploadSession> s;
    {
      std::unique_lock lk(fileManager_.tablesMu);
      auto it = fileManager_.uploadSessions.find(meta->FileID);
      if (it != fileManager_.uploadSessions.end()) s = it->second;
    }
    if (s) {
      std::call_once(s->readyOnce, [&] {
        // The service answers in the order it reads, and the attempt sends
        // no chunk before this answer: an acknowledgement queued by now is
        // one of an earlier attempt of the file, cut while the service still
        // read its chunks. Counted, it would stand for chunks this attempt
        // has not sent, and its own acknowledgements, of lower indices, would
        // never open the window again.
        if (s->ackChan) (void)s->ackChan->drain();
        if (status == "resume") s->resumeFrom = meta->ResumeFrom;
        if (status == "refused")
          s->refused = meta->Error.empty() ? "refused by the server" : meta->Error;
        s->readyCh.release();
        logger_->debug("upload session ready signal sent", {log::str("file_id", meta->FileID)});
      });
    }
  }
  logger_->debug("file available for download",
                 {log::str("filename", meta->Filename),
                  log::str("size_mb", fmt::format("{}", static_cast<double>(meta->Size) / 1e6)),
                  log::str("recipient", meta->Recipient)});
}

void Files::handleFileUploadChunk(const frame::Frame& f) {
  SplitChunk c;
  Error err;
  if (splitChunkPayload(f.Payload.bytes(), c, err) != ChunkSplitError::none) return;
  std::shared_ptr<UploadSession> s;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.uploadSessions.find(c.header.FileID);
    if (it != fileManager_.uploadSessions.end()) s = it->second;
  }
  if (!s) {
    logger_->warn("received chunk for unknown upload session",
                  {log::str("file_id", c.header.FileID)});
    return;
  }
  std::lock_guard lk(s->mu);
  if (!s->file.append(c.data).ok()) return;  // "failed to write chunk"
  s->written += static_cast<int64_t>(c.data.size());
  s->hasher.update(c.data);
}

void Files::handleFileUploadEnd(const frame::Frame& f) {
  auto end = frame::decodeJson<frame::FileEnd>(f.Payload.text());
  if (!end.ok()) return;  // "invalid file upload end metadata"
  std::shared_ptr<UploadSession> s;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.uploadSessions.find(end->FileID);
    if (it != fileManager_.uploadSessions.end()) s = it->second;
  }
  if (!s) {
    logger_->warn("received FileEnd for unknown upload session",
                  {log::str("file_id", end->FileID)});
    return;
  }
  int64_t written;
  {
    std::lock_guard lk(s->mu);
    written = s->written;
  }
  logger_->debug("file upload to server completed",
                 {log::str("file_id", end->FileID), log::str("filename", baseName(s->localPath)),
                  log::integer("bytes_uploaded", written)});
}

void Files::handleFileAck(const frame::Frame& f) {
  auto ack = frame::decodeJson<frame::FileAck>(f.Payload.text());
  if (!ack.ok()) {
    logger_->warn("invalid FileAck format", {log::err(ack.error())});
    return;
  }
  std::shared_ptr<UploadSession> up;
  bool download = false;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.uploadSessions.find(ack->FileID);
    if (it != fileManager_.uploadSessions.end()) up = it->second;
    download = fileManager_.downloadSessions.count(ack->FileID) != 0;
  }
  if (up && up->ackChan) {
    frame::FileAck copy = *ack;
    if (up->ackChan->tryPush(copy)) return;
    if (up->ackChan->tryPop()) {
      logger_->debug("upload ack channel full, dropped stale ACK to make room",
                     {log::str("file_id", ack->FileID)});
    }
    if (!up->ackChan->tryPush(copy)) {
      logger_->warn("upload ack channel still full after drain, dropping",
                    {log::str("file_id", ack->FileID)});
    }
    return;
  }
  if (download) return;
  logger_->debug("received ack for unknown session", {log::str("file_id", ack->FileID)});
}

void Files::handleFileDownloadRequest(const frame::Frame& f) {
  auto req = frame::decodeJson<frame::FileDownloadRequest>(f.Payload.text());
  if (!req.ok()) return;  // "invalid file download request"
  logger_->debug("received file download request",
                 {log::str("file_id", req->FileID), log::integer("start_chunk", req->StartChunk)});
}

}  // namespace kandro::client
