// The end of a download: the byte count decides at once or after a short
// wait for straggling chunks; finalisation then runs once per receiver, sends
// the last acknowledgement, verifies the SHA-256, clears the tables and hands
// the file to the app, or deletes it and reports the failure.
#include <unistd.h>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/files.h"
#include "sdk/client/files/sealed_open.h"

namespace kandro::client {

namespace log = kandro::logger;
using namespace std::chrono_literals;

namespace {

constexpr auto kStragglerWait = 3s;
constexpr auto kStragglerPoll = 50ms;

}  // namespace

void Files::handleFileDownloadEnd(const frame::Frame& f) {
  auto end = frame::decodeJson<frame::FileEnd>(f.Payload.text());
  if (!end.ok()) return;  // "invalid file download end metadata"
  std::shared_ptr<FileReceiver> r;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.receivers.find(end->FileID);
    if (it != fileManager_.receivers.end()) r = it->second;
  }
  if (!r) {
    logger_->warn("received FileEnd for unknown file download", {log::str("file_id", end->FileID)});
    return;
  }
  int64_t written, size;
  {
    std::lock_guard lk(r->mu);
    written = r->written;
    size = r->size;
  }
  if (size <= 0 || size == written) {
    finalizeOrFailDownload(*end, r, true);
    return;
  }
  if (size < written) {
    logger_->error("file download received more bytes than declared, failing immediately",
                   {log::str("file_id", end->FileID), log::integer("written", written),
                    log::integer("expected", size)});
    finalizeOrFailDownload(*end, r, false);
    return;
  }
  logger_->warn("file download incomplete when FileEnd arrived, waiting for straggler chunks",
                {log::str("file_id", end->FileID), log::integer("written", written),
                 log::integer("expected", size), log::duration("wait_timeout", kStragglerWait)});
  safeGo("awaitDownloadStragglers",
         [this, e = *end, r] { awaitDownloadStragglersAndFinalize(e, r); });
}

void Files::awaitDownloadStragglersAndFinalize(const frame::FileEnd& end,
                                               const std::shared_ptr<FileReceiver>& r) {
  const auto deadline = clock_.now() + kStragglerWait;
  for (;;) {
    int64_t written, size;
    {
      std::lock_guard lk(r->mu);
      written = r->written;
      size = r->size;
    }
    if (size <= 0 || size == written) return finalizeOrFailDownload(end, r, true);
    if (size < written) {
      logger_->error(
          "file download received more bytes than declared while awaiting stragglers, failing "
          "immediately",
          {log::str("file_id", end.FileID), log::integer("written", written),
           log::integer("expected", size)});
      return finalizeOrFailDownload(end, r, false);
    }
    if (clock_.now() >= deadline) {
      logger_->error(
          "file download still incomplete after waiting for stragglers, failing download",
          {log::str("file_id", end.FileID), log::integer("written", written),
           log::integer("expected", size), log::duration("waited", kStragglerWait)});
      return finalizeOrFailDownload(end, r, false);
    }
    // The client is closing: Close closes the file; nothing is reported.
    if (ctx_.doneSignal().waitUntil(clock_.now() + kStragglerPoll, clock_)) return;
    // Cancelled or abandoned meanwhile: that ended it.
    if (!ownsDownload(end.FileID, r)) return;
  }
}

bool Files::ownsDownload(const std::string& fileID, const std::shared_ptr<FileReceiver>& r) {
  std::shared_lock lk(fileManager_.tablesMu);
  auto it = fileManager_.receivers.find(fileID);
  return it != fileManager_.receivers.end() && it->second == r;
}

void Files::sendFinalDownloadAck(const std::string& fileID, bool hadSession) {
  if (!hadSession) return;
  std::shared_ptr<DownloadSession> s;
  {
    std::shared_lock lk(fileManager_.tablesMu);
    auto it = fileManager_.downloadSessions.find(fileID);
    if (it != fileManager_.downloadSessions.end()) s = it->second;
  }
  if (!s) return;
  int64_t n;
  {
    std::lock_guard lk(s->mu);
    n = s->receivedCount;
  }
  if (n <= 0 || n % kAckBatch == 0) return;
  if (Status st = sendDownloadAck(*s, n - 1, n - 1, s->wc->WindowSize(), s->wc->ChunkSize());
      !st.ok()) {
    logger_->warn("failed to send final batch file ack for flow control", {log::err(st)});
    return;
  }
  logger_->debug("sent final download ACK from client", {log::str("file_id", fileID)});
}

void Files::finalizeOrFailDownload(const frame::FileEnd& end,
                                   const std::shared_ptr<FileReceiver>& r, bool complete) {
  std::call_once(r->finalizeOnce, [&] {
    const std::string& id = end.FileID;
    // Whoever takes the receiver out of the table ends the download. A
    // cancel, the service's cancel, a reconnect or Close that took it first
    // has closed (and maybe deleted) its file and said what there is to say,
    // and by now the id may belong to a new download of the same file,
    // whose tables, file and path this must leave alone.
    bool hadSession;
    {
      std::shared_lock lk(fileManager_.tablesMu);
      auto it = fileManager_.receivers.find(id);
      if (it == fileManager_.receivers.end() || it->second != r) return;
      hadSession = fileManager_.downloadSessions.count(id) != 0;
    }
    sendFinalDownloadAck(id, hadSession);
    int64_t written, size;
    std::string path, name, mime, sender, digest;
    {
      std::lock_guard lk(r->mu);
      written = r->written;
      size = r->size;
      path = r->filePath;
      name = r->filename;
      mime = r->mime;
      sender = r->senderID;
      // Waits for the hash to catch up with the last write (it trails by
      // about a chunk); only a complete download with a digest to meet needs
      // it.
      if (complete && !end.SHA256.empty() && r->digest) digest = r->digest->hex();
      Status closed = r->closeFileLocked();
      if (complete && !closed.ok()) {
        logger_->warn("failed to close received file", {log::err(closed)});
      }
      r->pendingChunks.clear();
      r->pendingBytes = 0;
    }
    std::optional<SealedDownload> sealed;
    {
      std::unique_lock lk(fileManager_.tablesMu);
      auto it = fileManager_.receivers.find(id);
      if (it == fileManager_.receivers.end() || it->second != r) return;
      fileManager_.receivers.erase(it);
      fileManager_.downloadsStarted.erase(id);
      if (auto it = fileManager_.sealedDownloads.find(id);
          it != fileManager_.sealedDownloads.end()) {
        sealed = std::move(it->second);
        fileManager_.sealedDownloads.erase(it);
      }
      if (hadSession) fileManager_.downloadSessions.erase(id);
    }
    // Verified before the announcement goes, so that a file that fails its
    // digest can be requested again.
    std::string reason;
    if (complete && !end.SHA256.empty() && digest != end.SHA256) {
      complete = false;
      reason = fmt::format(
          "content hash mismatch after full download for \"{}\": expected {}, computed {}", name,
          end.SHA256, digest);
    }
    if (complete) {
      std::unique_lock lk(fileManager_.mu);
      fileManager_.availableFiles.erase(id);
    }
    auto raiseOperationError = [this](const std::string& text) {
      if (auto h = hooks_.onOperationError.get()) {
        safeGo("onOperationError", [h, text] { h(frame::FrameFileDownloadEnd, text); });
      }
    };
    // A download that ends without its file is also told as an ended
    // transfer, named as its progress was: the operation error names no
    // file id, and the progress callback has no flag for a failed end (its
    // last count may equal the total). Started after the last progress
    // event, so that an app that queues both sees the end last.
    auto raiseEnded = [this, key = name.empty() ? id : name + "|" + id](const std::string& text) {
      if (auto h = hooks_.onFileCancel.get()) {
        safeGo("onFileCancel", [h, key, text] { h(key, text); });
      }
    };
    if (complete) {
      if (!end.SHA256.empty()) logger_->debug("SHA256 verified", {log::str("hash", digest)});
      int64_t handed = written;
      if (sealed) {
        const auto started = clock_.now();
        auto opened = openSealedDownload(path, id, sealed->key, sealed->name);
        if (!opened.ok()) {
          logger_->error("sealed file did not open",
                         {log::str("file_id", id), log::err(opened.error())});
          const std::string text = fmt::format("the file \"{}\" could not be decrypted: {}",
                                               sealed->name, opened.error().message());
          raiseOperationError(text);
          raiseEnded(text);
          return;
        }
        logger_->debug("sealed file opened",
                       {log::str("file_id", id), log::integer("bytes", opened->size),
                        log::integer("ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                               clock_.now() - started)
                                               .count())});
        name = sealedFileName(sealed->name);
        path = opened->path;
        handed = opened->size;
      }
      reportDownloadProgress(id, name, handed, size, true);
      if (auto h = hooks_.onFileReceived.get()) {
        frame::ReceivedFile rf{id, name, handed, sender, path, mime};
        safeGo("onFileReceived", [h, rf] { h(rf); });
        logger_->info("file download completed",
                      {log::str("file_id", id), log::str("filename", name),
                       log::str("size_mb", fmt::format("{}", static_cast<double>(handed) / 1e6)),
                       log::str("path", path)});
      }
      return;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      logger_->warn("failed to remove failed download",
                    {log::str("file_id", id), log::str("path", path),
                     log::err(errors::make(std::generic_category().message(errno)))});
    }
    if (reason.empty()) {
      reason = fmt::format("download incomplete or over-received: got {} of {} bytes for \"{}\"",
                           written, size, name);
      logger_->error("file download failed: incomplete or overshot byte count",
                     {log::str("file_id", id), log::str("filename", name),
                      log::integer("written", written), log::integer("expected", size)});
    } else {
      logger_->error("file download failed: content hash mismatch despite matching byte count",
                     {log::str("file_id", id), log::str("filename", name),
                      log::integer("written", written), log::integer("expected", size)});
    }
    raiseOperationError(reason);
    reportDownloadProgress(id, name, written, size, false);
    raiseEnded(reason);
  });
}

}  // namespace kandro::client
