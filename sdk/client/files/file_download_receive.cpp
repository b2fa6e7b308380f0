// Reception of a download's chunks: in index order into the file, early ones
// held (within bounds) until their turn, progress after each accepted chunk,
// and batch acknowledgements with window hints.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/file_chunk_header.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr int64_t kGrowthNum = 125, kGrowthDen = 100;
constexpr int64_t kMaxSuggestedWindow = 128;

}  // namespace

Status FileReceiver::flushChunkLocked(int64_t index, std::span<const uint8_t> data) {
  if (Status s = file.writeAt(data, nextOffset); !s.ok()) return s;
  written += static_cast<int64_t>(data.size());
  nextOffset += static_cast<int64_t>(data.size());
  nextIndex = index + 1;
  if (digest) digest->writtenUpTo(nextOffset);
  return okStatus();
}

Status FileReceiver::closeFileLocked() {
  digest.reset();
  return file.close();
}

void Files::reportDownloadProgress(const std::string& fileID, const std::string& name, int64_t done,
                                   int64_t total, bool finished) {
  if (!options_.FileTransferProgress) return;
  options_.FileTransferProgress(
      FileTransferProgressEvent{"download", fileID, name, done, total, finished});
}

Status Files::sendDownloadAck(const DownloadSession& s, int64_t chunkIndex, int64_t ackedUpTo,
                              int64_t window, int64_t chunkSize) {
  frame::FileAck ack;
  ack.FileID = s.fileID;
  ack.ChunkIndex = chunkIndex;
  ack.AckedUpTo = ackedUpTo;
  ack.Status = "ok";
  ack.SuggestedWindow = window;
  ack.SuggestedChunk = chunkSize;
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameFileAck;
  f->Flags = 2;
  f->StreamID = s.streamID;
  f->Payload = frame::PayloadBytes::copyOf(mustJSON(ack));
  return sendPrioritized(std::move(f));
}

void Files::handleFileChunkServer(const frame::Frame& f) {
  SplitChunk c;
  Error err;
  switch (splitChunkPayload(f.Payload.bytes(), c, err)) {
    case ChunkSplitError::noSeparator:
      logger_->error("missing RS separator in download chunk payload",
                     {log::integer("payload_bytes", static_cast<int64_t>(f.Payload.size()))});
      return;
    case ChunkSplitError::badHeader:
      logger_->error("invalid file chunk metadata", {log::err(err)});
      return;
    case ChunkSplitError::none:
      break;
  }
  const std::string& id = c.header.FileID;
  const int64_t index = c.header.Index;
  std::shared_ptr<FileReceiver> r;
  std::shared_ptr<DownloadSession> session;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.receivers.find(id);
    if (it != fileManager_.receivers.end()) r = it->second;
    auto st = fileManager_.downloadSessions.find(id);
    if (st != fileManager_.downloadSessions.end()) session = st->second;
  }
  if (!r) {
    logger_->debug("received late chunk after download completed, discarding",
                   {log::str("file_id", id), log::integer("index", index)});
    return;
  }
  std::lock_guard rl(r->mu);
  if (index < r->nextIndex) {
    logger_->debug("duplicate chunk index received (already flushed), discarding",
                   {log::str("file_id", id), log::integer("index", index)});
    return;
  }
  if (r->pendingChunks.count(index) != 0) {
    logger_->debug("duplicate chunk index received (already buffered), discarding",
                   {log::str("file_id", id), log::integer("index", index)});
    return;
  }
  if (index == r->nextIndex) {
    if (Status s = r->flushChunkLocked(index, c.data); !s.ok()) {
      logger_->error("failed to write chunk",
                     {log::str("file_id", id), log::integer("index", index), log::err(s)});
      return;
    }
    while (!r->pendingChunks.empty() && r->pendingChunks.begin()->first == r->nextIndex) {
      auto node = r->pendingChunks.extract(r->pendingChunks.begin());
      r->pendingBytes -= node.mapped().size();
      if (Status s = r->flushChunkLocked(node.key(), node.mapped()); !s.ok()) {
        logger_->error("failed to write buffered chunk",
                       {log::str("file_id", id), log::integer("index", node.key()), log::err(s)});
        return;
      }
    }
  } else {
    // The sender picks the indexes: memory for early chunks stays bounded
    // whatever it sends. A chunk beyond the bounds is dropped uncounted, as
    // if it had been lost on the way.
    if (index - r->nextIndex > kMaxChunksAhead ||
        r->pendingBytes + c.data.size() > kMaxPendingBytes) {
      logger_->warn("early chunk beyond the reception buffer, discarding",
                    {log::str("file_id", id), log::integer("index", index),
                     log::integer("next_index", r->nextIndex)});
      return;
    }
    r->pendingChunks.emplace(index, std::vector<uint8_t>(c.data.begin(), c.data.end()));
    r->pendingBytes += c.data.size();
  }
  reportDownloadProgress(id, r->filename, r->written, r->size, false);
  if (!session) return;
  int64_t count;
  bool due;
  {
    std::lock_guard sl(session->mu);
    count = ++session->receivedCount;
    due = count == 1 || count % kAckBatch == 0;
  }
  if (!due) return;
  const int64_t ws = session->wc->WindowSize();
  const int64_t cs = session->wc->ChunkSize();
  const int64_t sw =
      count < kAckBatch ? ws : std::min(ws * kGrowthNum / kGrowthDen, kMaxSuggestedWindow);
  if (Status s = sendDownloadAck(*session, index, count - 1, sw, cs); !s.ok()) {
    logger_->warn("failed to send batch file ack for flow control", {log::err(s)});
  }
}

}  // namespace kandro::client
