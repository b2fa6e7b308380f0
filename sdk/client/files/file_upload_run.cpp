// One upload attempt (announce, wait for readiness, stream the chunks under
// the send window, end, wait for the storage confirmation) and the run that
// repeats attempts across reconnects.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/files/file_chunk_header.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/file_upload_source.h"
#include "sdk/client/files/file_upload_wait.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

namespace log = kandro::logger;
using namespace std::chrono_literals;

// The connection was re-established while an attempt ran: the run starts a
// new attempt.
inline const Error errUploadReconnected =
    errors::sentinel("connection re-established during upload");

namespace {

constexpr size_t kAckQueue = 256;
constexpr uint8_t kFlagsNormal = 4, kFlagsLow = 16;

frame::FramePtr makeFrame(frame::FrameType type, uint8_t flags, uint32_t streamID,
                          frame::PayloadBytes payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = flags;
  f->StreamID = streamID;
  f->Payload = std::move(payload);
  return f;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The buffers an attempt builds its chunk frames in. A buffer comes back once
// the frame holding it is encoded or dropped, so a steady upload cycles
// through a few of them and neither zero-fills nor maps fresh memory per
// chunk; buffers still held when the attempt ends are freed by their last
// holder.
class ChunkBuffers {
 public:
  std::shared_ptr<std::vector<uint8_t>> take(size_t size) {
    std::unique_ptr<std::vector<uint8_t>> b;
    {
      std::lock_guard lk(shelf_->mu);
      if (!shelf_->idle.empty()) {
        b = std::move(shelf_->idle.back());
        shelf_->idle.pop_back();
      }
    }
    if (!b) b = std::make_unique<std::vector<uint8_t>>();
    if (b->size() < size) b->resize(size);
    return std::shared_ptr<std::vector<uint8_t>>(b.release(),
                                                 [shelf = shelf_](std::vector<uint8_t>* v) {
                                                   std::unique_ptr<std::vector<uint8_t>> back(v);
                                                   std::lock_guard lk(shelf->mu);
                                                   if (shelf->idle.size() < kIdle)
                                                     shelf->idle.push_back(std::move(back));
                                                 });
  }

 private:
  static constexpr size_t kIdle = 4;
  struct Shelf {
    std::mutex mu;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> idle;
  };
  std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
};

}  // namespace

void Files::reportUploadProgress(const UploadRequest& req, int64_t done, bool finished) {
  if (!options_.FileTransferProgress) return;
  options_.FileTransferProgress(
      FileTransferProgressEvent{"upload", req.fileID, req.reportName(), done, req.size, finished});
}

Files::UploadOutcome Files::uploadOnce(const UploadRequest& req) {
  int64_t acked = 0;
  auto fail = [&acked](Error e) { return UploadOutcome{acked, std::move(e)}; };

  int fd = ::open(req.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return fail(
        errors::wrap(errors::make(std::generic_category().message(errno)), "failed to open file"));
  }
  FdCloser closer{fd};
  int64_t chunkSize = options_.FileChunkSize > 0 ? options_.FileChunkSize : 65536;

  std::string mime = "application/octet-stream";
  bool compress = false;
  std::string method;
  if (req.kind != "sealed") {
    mime = determineMIMEType(req.path);
    std::tie(compress, method) = decideCompression(mime, req.path, req.size);
  }
  logger_->debug("compression decision",
                 {log::str("file", req.filename), log::str("mime", mime),
                  log::boolean("should_compress", compress), log::str("method", method)});
  const uint32_t streamID = static_cast<uint32_t>(clock_.unixNanos());
  auto source =
      openUploadSource(fd, method, req.kind == "sealed" ? req.key : std::vector<uint8_t>{},
                       req.plainSize, req.fileID, req.sealsAgain.get());
  if (!source.ok()) {
    if (method == "zstd")
      return fail(errors::wrap(source.error(), "failed to create zstd encoder"));
    return fail(source.error());
  }

  frame::FileUploadMetadata meta;
  meta.FileID = req.fileID;
  meta.Filename = req.filename;
  meta.Size = req.size;
  meta.MIME = mime;
  meta.Recipient = req.target;
  meta.ChunkSize = chunkSize;
  meta.Compression = method;
  meta.Kind = req.kind;
  meta.Media = req.media;

  auto session = std::make_shared<UploadSession>();
  session->fileID = req.fileID;
  session->localPath = req.path;
  session->chunkSize = chunkSize;
  session->totalChunks = (req.size + chunkSize - 1) / chunkSize;
  session->streamID = streamID;
  session->progressCb = options_.FileProgressCallback;
  session->ackChan = std::make_shared<concurrency::BoundedQueue<frame::FileAck>>(kAckQueue);
  session->wc = stream::NewWindowController();
  concurrency::Signal epoch = sessionEpoch();
  // Whatever this attempt leaves queued when it ends goes unwritten: a later
  // attempt, on this connection or the next, starts a stream of its own.
  session->scope = env_.openScope(epoch);
  struct ScopeEnd {
    SendScope& scope;
    ~ScopeEnd() { scope.end(); }
  } scopeEnd{*session->scope};
  {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.uploadSessions[req.fileID] = session;
  }

  if (Status s = sendScoped(makeFrame(frame::FrameFileUploadMetadata, kFlagsNormal, streamID,
                                      frame::PayloadBytes::copyOf(mustJSON(meta))),
                            session->scope);
      !s.ok()) {
    return fail(errors::wrap(s, "failed to send file upload metadata to server"));
  }
  logger_->debug("starting file upload to server Object Store",
                 {log::str("file_id", req.fileID), log::str("filename", req.filename),
                  log::integer("size", req.size), log::str("target", req.target)});

  // Readiness.
  {
    UploadWait wait(clock_, config::GetDuration("sdk.client.upload_session_ready_timeout", 10s));
    for (;;) {
      // Wait for the session to be ready, a cancel, a new session epoch or
      // the next tick of the time limit.
      (void)concurrency::select({concurrency::onDone(ctx_), concurrency::onSignal(epoch),
                                 concurrency::onSignal(session->cancelled),
                                 concurrency::onSignal(session->readyCh), wait.tick()},
                                clock_);
      if (ctx_.done() || session->cancelled.released())
        return fail(errors::make("upload cancelled before session ready"));
      if (epoch.released()) return fail(errUploadReconnected);
      if (session->readyCh.released()) break;
      if (wait.ticked()) {
        return fail(errors::make("timeout waiting for server to prepare upload session"));
      }
    }
    if (!session->refused.empty())
      return fail(errors::format("upload refused: {}", session->refused));
    logger_->debug(
        "upload session ready, starting chunk transfer",
        {log::str("file_id", req.fileID), log::integer("resume_from", session->resumeFrom)});
  }

  // A key that sealed a file before seals nothing else: a file that changed
  // since it was hashed ends the upload, and the service drops what it had.
  auto withdraw = [&](Error e) {
    (void)sendScoped(
        makeFrame(frame::FrameFileCancel, 0, 0,
                  frame::PayloadBytes::copyOf(mustJSON(frame::FileCancel{req.fileID, "upload"}))),
        env_.openScope(epoch));
    return e;
  };

  // Chunks.
  ChunkBuffers buffers;
  digest::Sha256Hasher digest;
  std::vector<int64_t> cumulative;
  int64_t total = 0;
  int64_t idx = 0;
  auto takeAck = [&](const frame::FileAck& ack) {
    if (ack.AckedUpTo >= 0 && ack.AckedUpTo < static_cast<int64_t>(cumulative.size())) {
      acked = std::max(acked, cumulative[static_cast<size_t>(ack.AckedUpTo)]);
    }
    return session->wc->OnAck({ack.AckedUpTo, ack.SuggestedWindow, ack.SuggestedChunk});
  };
  {
    UploadWait wait(clock_, config::GetDuration("sdk.client.upload_ack_timeout", 30s));
    bool ended = false;
    while (!ended) {
      while (session->wc->CanSend()) {
        // The chunk's payload is built in place: its header, the separator
        // and the file's bytes, read straight after them.
        const std::string header = mustJSON(UploadChunkHeader{req.fileID, idx});
        const size_t at = header.size() + 1;
        std::shared_ptr<std::vector<uint8_t>> payload =
            buffers.take(at + static_cast<size_t>(chunkSize));
        std::memcpy(payload->data(), header.data(), header.size());
        (*payload)[header.size()] = 0x1E;
        auto got = (*source)->readFull(
            std::span<uint8_t>(payload->data() + at, static_cast<size_t>(chunkSize)));
        if (got.n > 0) {
          digest.update(std::span<const uint8_t>(payload->data() + at, got.n));
          if (idx >= session->resumeFrom) {
            session->wc->MarkSent(idx);
            if (Status s = sendScoped(
                    makeFrame(frame::FrameFileUploadChunk, kFlagsLow, streamID,
                              frame::PayloadBytes::shared(std::move(payload), at + got.n)),
                    session->scope);
                !s.ok()) {
              return fail(errors::wrapf(s, "failed to send upload chunk {}", idx));
            }
          }
          total += static_cast<int64_t>(got.n);
          cumulative.push_back(total);
          session->currentIdx.store(++idx);
          if (session->progressCb) session->progressCb(total, req.size);
          reportUploadProgress(req, total, false);
        }
        if (!got.err.ok()) {
          Error e = errors::wrap(got.err, "failed to read file");
          return fail(req.sealsAgain ? withdraw(e) : e);
        }
        if (got.end || got.n < static_cast<size_t>(chunkSize)) {
          ended = true;
          break;
        }
      }
      if (ended) break;
      // Wait for an acknowledgement, a cancel, a new session epoch or the
      // next tick of the time limit.
      std::optional<frame::FileAck> ack;
      (void)concurrency::select(
          {concurrency::onDone(ctx_), concurrency::onSignal(epoch),
           concurrency::onSignal(session->cancelled), session->ackChan->recv(ack), wait.tick()},
          clock_);
      if (ctx_.done() || session->cancelled.released())
        return fail(errors::make("upload cancelled"));
      if (epoch.released()) return fail(errUploadReconnected);
      if (!ack) {
        if (wait.ticked()) {
          return fail(errors::format("timeout waiting for FileAck after chunk {}", idx - 1));
        }
        continue;
      }
      wait.restart();
      stream::SendSizes sizes = takeAck(*ack);
      if (sizes.chunkSize != 0 && sizes.chunkSize != chunkSize) {
        int64_t old = chunkSize;
        chunkSize = std::max<int64_t>(sizes.chunkSize, 32768);
        session->wc->SetChunkSize(chunkSize);
        logger_->debug("chunk size adapted based on server hint",
                       {log::integer("old", old), log::integer("new", chunkSize)});
      }
    }
  }

  if (req.sealedDigest) *req.sealedDigest = (*source)->plainDigest();
  if (req.sealsAgain && (*source)->plainDigest() != req.sealsAgain->whole) {
    return fail(withdraw(errors::make("the file changed while it was sent")));
  }

  // End of the stream.
  frame::FileEnd end{req.fileID, idx, digest.hexDigest()};
  if (Status s = sendScoped(makeFrame(frame::FrameFileUploadEnd, kFlagsLow, streamID,
                                      frame::PayloadBytes::copyOf(mustJSON(end))),
                            session->scope);
      !s.ok()) {
    return fail(errors::wrap(s, "failed to send file upload end"));
  }
  logger_->debug(
      "FileEnd enqueued, waiting for storage-confirmed final ACK",
      {log::str("file_id", req.fileID), log::integer("in_flight", session->wc->InFlight())});

  // Storage confirmation.
  UploadWait wait(clock_, config::GetDuration("sdk.client.upload_storage_confirm_timeout", 30s));
  for (;;) {
    // Wait for the final acknowledgement, a cancel, a new session epoch or
    // the next tick of the time limit.
    std::optional<frame::FileAck> ack;
    (void)concurrency::select(
        {concurrency::onDone(ctx_), concurrency::onSignal(epoch),
         concurrency::onSignal(session->cancelled), session->ackChan->recv(ack), wait.tick()},
        clock_);
    if (ctx_.done() || session->cancelled.released()) {
      return fail(errors::make("upload cancelled while waiting for storage confirmation"));
    }
    if (epoch.released()) return fail(errUploadReconnected);
    if (!ack) {
      if (wait.ticked()) {
        return fail(
            errors::format("timeout waiting for storage confirmation after FileEnd (in-flight: {})",
                           session->wc->InFlight()));
      }
      continue;
    }
    wait.restart();
    (void)takeAck(*ack);
    if (!ack->Final) continue;
    if (ack->Status == "error") {
      return fail(errors::format("upload rejected after storage: {}", ack->Error));
    }
    if (req.expiresAt) *req.expiresAt = ack->ExpiresAt;
    break;
  }
  logger_->info("file upload completed",
                {log::str("file_id", req.fileID), log::str("filename", req.filename),
                 log::integer("chunks_sent", idx), log::integer("bytes", req.size)});
  reportUploadProgress(req, req.size, true);
  return UploadOutcome{acked, okStatus()};
}

Status Files::runUpload(const std::string& label, const UploadRequest& req) {
  int attempt = 1;
  int64_t best = 0;
  int stalls = 0;
  Status result;
  for (;;) {
    UploadOutcome out = uploadOnce(req);
    if (!errors::is(out.status, errUploadReconnected)) {
      result = out.status;
      break;
    }
    if (out.acked > best) {
      best = out.acked;
      stalls = 0;
    }
    if (++stalls >= 3) {
      result = out.status;
      break;
    }
    logger_->info("upload restarting on the new connection",
                  {log::str("file_id", req.fileID), log::integer("attempt", attempt + 1)});
    ++attempt;
  }
  if (result.ok()) return result;
  {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.uploadSessions.erase(req.fileID);
  }
  logger_->warn("file upload failed",
                {log::str("file_id", req.fileID), log::str("filename", label), log::err(result)});
  if (auto h = hooks_.onFileCancel.get()) {
    std::string key = label + "|" + req.fileID;
    std::string reason = result.message();
    safeGo("onFileCancel", [h, key, reason] { h(key, reason); });
  }
  return result;
}

}  // namespace kandro::client
