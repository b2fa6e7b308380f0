// Files: the file transfers of one client. Uploads to the service, downloads
// from it, the legacy peer-to-peer receive path, cancellation, and the frames
// of all three, around the transfer tables of the FileTransferManager.
//
// The client's dispatch hands every file frame (240 to 242 and the
// server-mediated transfer frames) to the handler ownFrames registered for
// it, on the client's reading task; slow work moves to
// background tasks through the environment's `go`.
//
// Thread safety: every public operation may be called from any thread. The
// transfer tables have their own locks (file_transfer_manager.h), never held
// together with a lock of another part. Files lives as long as the client
// that owns it; the client joins every task that may reach it before it is
// destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_file.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/options.h"
#include "sdk/client/core/send_scope.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_transfer_manager.h"

namespace kandro::client {

// The size of the file at `path`; "failed to stat file: ..." when it cannot be
// examined.
Result<int64_t> statSize(const std::string& path);

// What the file transfers use of the rest of the client.
struct FilesEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  const Options& options;
  // The client's lifetime: ends when the client closes.
  const concurrency::Context& ctx;
  // Which files this client sent and which file notifications it has seen.
  ReceiveDedup& dedup;
  // Queues one frame by its priority.
  std::function<Status(frame::FramePtr)> send;
  // The same for a frame of `scope`, which is dropped unwritten once the
  // scope is not live any more (send_scope.h).
  std::function<Status(frame::FramePtr, std::shared_ptr<const SendScope>)> sendScoped;
  // A scope of the connection under the client now, within `epoch`.
  std::function<std::shared_ptr<SendScope>(concurrency::Signal epoch)> openScope;
  // Runs `work` on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
  // The current session epoch's signal; released when a new session begins.
  std::function<concurrency::Signal()> sessionEpoch;
  // Remembers a message id as this client's own (its echo is not delivered).
  std::function<void(const std::string&)> markSent;
  // The sealed route for end-to-end encrypted chats: whether files to a
  // target travel sealed, and the sealed send of one item (target, path,
  // display name, media record with its file id and type).
  std::function<Result<bool>(const std::string&)> sealsFor;
  std::function<Status(const std::string&, const std::string&, const std::string&,
                       frame::MessageMediaEvent)>
      sendSealed;
};

class Files {
 public:
  explicit Files(FilesEnv env);
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Registers the file frames (240 to 252) with their handlers.
  void ownFrames(FrameRoutes& routes);

  // Uploads: synchronous, they return once the service confirmed the stored
  // file or the upload failed for good; the Async forms run one task each.
  Status SendFile(const std::string& target, const std::string& path);
  Status SendFileWithID(const std::string& target, const std::string& path,
                        const std::string& fileID);
  Status SendDiagnosticLog(const std::string& path);
  // The file id used (also on failure; empty when the media's id is bad).
  std::pair<std::string, Status> SendMedia(const std::string& target, const std::string& path,
                                           frame::MessageMediaEvent media);
  std::pair<frame::MessageMediaEvent, Status> UploadPostFile(const std::string& room,
                                                             const std::string& path,
                                                             frame::MessageMediaEvent media);
  using UploadDone = std::function<void(const Status&)>;
  void SendFileAsync(const std::string& target, const std::string& path, UploadDone done);
  void SendFileWithIDAsync(const std::string& target, const std::string& path,
                           const std::string& fileID, UploadDone done);
  void SendDiagnosticLogAsync(const std::string& path, UploadDone done);
  // The sealed upload: returns the expiry time of the stored file. With
  // `sealsAgain` (the digests of the file that `key` sealed before), a piece
  // that differs fails the upload with "the file changed while it was sent"
  // before it is sealed; `sealedDigest`, when given, receives the SHA-256 of
  // the plain bytes that were sealed once the stream was read whole (empty
  // otherwise), whatever the outcome.
  Result<int64_t> sendFileSealed(const std::string& target, const std::string& path,
                                 const std::string& fileID, const std::string& mediaType,
                                 std::vector<uint8_t> key, int64_t plainSize,
                                 std::shared_ptr<const PlainDigests> sealsAgain = nullptr,
                                 std::string* sealedDigest = nullptr);
  // Whether an upload travels as a zstd stream, and the method ("zstd" or "").
  std::pair<bool, std::string> decideCompression(const std::string& mime, const std::string& path,
                                                 int64_t size);
  // Downloads.
  Status DownloadFile(const std::string& fileID);
  Status DownloadMedia(const std::string& fileID, const std::string& mediaType);
  Status DownloadChannelMedia(const std::string& room, const std::string& fileID);
  Status download(const std::string& fileID, const std::string& mediaType, const std::string& room);
  // Downloads a sealed item and opens it with `key` (32 bytes) once it is
  // complete, as `name` (the file id when empty). A later call for the same
  // file replaces the key and name and requests nothing more.
  Status DownloadSealedMedia(const std::string& fileID, const std::string& mediaType,
                             std::vector<uint8_t> key, const std::string& name);
  std::vector<AvailableFile> GetAvailableFiles();
  Result<std::string> DownloadNext();
  void OnFileReceived(std::function<void(const frame::ReceivedFile&)> h);
  void OnFileAvailable(std::function<void(const frame::FileAvailable&)> h);
  void OnFileCancel(std::function<void(const std::string& key, const std::string& reason)> h);
  // Cancellation and reconnects.
  Status CancelUpload(const std::string& fileID);
  Status CancelDownload(const std::string& fileID);
  // Forgets every download under way (their partial files are deleted) and
  // returns their keys; downloadsLost reports them as "connection lost". A
  // reconnect calls the first before its handshake and the second after it.
  std::vector<std::string> abandonDownloads();
  void downloadsLost(const std::vector<std::string>& keys);
  // Closes the files of every transfer still open and deletes what the
  // downloads from the service had received; the client's Close calls it
  // last, once every task has ended.
  void closeFileTransfers();

 private:
  void handleLegacyFileFrame(const frame::Frame& f);  // 240 to 242, peer-to-peer transfers
  void handleFileUploadMetadata(const frame::Frame& f);
  void handleFileUploadChunk(const frame::Frame& f);
  void handleFileUploadEnd(const frame::Frame& f);
  void handleFileAvailable(const frame::Frame& f);
  void handleFileDownloadRequest(const frame::Frame& f);
  void handleFileChunkServer(const frame::Frame& f);
  void handleFileDownloadEnd(const frame::Frame& f);
  void handleFileAck(const frame::Frame& f);
  void handleFileCancel(const frame::Frame& f);

  Status sendFile(const std::string& target, const std::string& path, const std::string& kind);
  Status sendFileAs(const std::string& target, const std::string& path, const std::string& kind,
                    const std::string& fileID, std::optional<frame::MessageMediaEvent> media);
  // The sealed route when files to `target` travel sealed; nullopt for the
  // plain route.
  std::optional<Status> sendIfSealed(const std::string& target, const std::string& path,
                                     frame::MessageMediaEvent media);
  Status runUpload(const std::string& label, const UploadRequest& req);
  struct UploadOutcome {
    int64_t acked = 0;
    Status status;
  };
  UploadOutcome uploadOnce(const UploadRequest& req);
  void reportUploadProgress(const UploadRequest& req, int64_t done, bool finished);
  void adoptDownloadMetadata(const frame::FileAvailable& fa);
  void awaitDownloadStragglersAndFinalize(const frame::FileEnd& end,
                                          const std::shared_ptr<FileReceiver>& r);
  void finalizeOrFailDownload(const frame::FileEnd& end, const std::shared_ptr<FileReceiver>& r,
                              bool complete);
  // Whether `r` is still the receiver of the file's download: nothing has
  // cancelled or abandoned it.
  bool ownsDownload(const std::string& fileID, const std::shared_ptr<FileReceiver>& r);
  void sendFinalDownloadAck(const std::string& fileID, bool hadSession);
  Status sendDownloadAck(const DownloadSession& s, int64_t chunkIndex, int64_t ackedUpTo,
                         int64_t window, int64_t chunkSize);
  void reportDownloadProgress(const std::string& fileID, const std::string& name, int64_t done,
                              int64_t total, bool finished);
  Status handlePeerMetadata(const frame::Frame& f);
  Status handlePeerChunk(const frame::Frame& f);
  Status handlePeerEnd(const frame::Frame& f);
  void reapIdlePeerReceivers();

  // The environment's operations under the names the transfer code uses.
  Status sendPrioritized(frame::FramePtr f) { return env_.send(std::move(f)); }
  Status sendScoped(frame::FramePtr f, std::shared_ptr<const SendScope> scope) {
    return env_.sendScoped(std::move(f), std::move(scope));
  }
  void safeGo(std::string name, std::function<void()> work) {
    env_.go(std::move(name), std::move(work));
  }
  concurrency::Signal sessionEpoch() { return env_.sessionEpoch(); }
  void markSentMessageID(const std::string& id) { env_.markSent(id); }

  FilesEnv env_;
  Hooks& hooks_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  const Options& options_;
  const concurrency::Context& ctx_;
  ReceiveDedup& dedup_;
  // the transfer tables, under their own locks
  FileTransferManager fileManager_;
};

}  // namespace kandro::client
