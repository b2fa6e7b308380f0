// The in-memory records that the file transfers share: the receiving state of
// a download, the flow-control session of a download, the request and the
// session of an upload, the record of a sealed download, the progress event
// and the app's view of an announced file. Nothing here is persisted.
//
// Thread safety: each record says which lock guards it; the tables that hold
// them live in Client (guarded by its main lock) and in FileTransferManager.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "internal/digest/sha256.h"
#include "internal/digest/trailing_digest.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_file.h"
#include "pkg/frame/records_message.h"
#include "pkg/stream/window_controller.h"
#include "sdk/client/core/send_scope.h"
#include "sdk/client/files/plain_digests.h"

namespace kandro::client {

// An open local file as a descriptor that closes itself. Thread safety: none;
// the owner's mutex guards it.
class LocalFile {
 public:
  LocalFile() = default;
  explicit LocalFile(int fd) : fd_(fd) {}
  ~LocalFile() { (void)close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  LocalFile(LocalFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  LocalFile& operator=(LocalFile&& o) noexcept;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Writes all of `data` at `offset`; an error when the file is closed.
  Status writeAt(std::span<const uint8_t> data, int64_t offset);
  // Appends all of `data` at the file's end.
  Status append(std::span<const uint8_t> data);
  Status close();

 private:
  int fd_ = -1;
};

// The progress of one transfer, handed by value to the option
// FileTransferProgress.
struct FileTransferProgressEvent {
  std::string Direction;  // "upload" or "download"
  std::string FileID;
  std::string Filename;
  int64_t Done = 0;
  int64_t Total = 0;  // 0 when unknown
  bool Finished = false;

  // The event as the app sees it: an upload that is not finished never shows
  // all of its bytes as done.
  FileTransferProgressEvent ForApps() const;
  bool operator==(const FileTransferProgressEvent&) const = default;
};

// The app's view of one announced file.
struct AvailableFile {
  std::string FileID;
  std::string Filename;
  int64_t Size = 0;
  std::string SenderID;
  std::string MIME;
  std::string SHA256;
};

// The receiving state of one downloaded file. Every field is guarded by mu.
struct FileReceiver {
  std::string fileID;
  std::string filename;
  int64_t size = 0;
  std::string mime;
  std::string senderID;
  int64_t written = 0;
  std::string filePath;
  LocalFile file;
  // A download's digest, hashed behind the writes on a thread of its own
  // (none for peer transfers, which carry no digest). Declared after `file`,
  // so that it ends before the file closes.
  std::unique_ptr<digest::TrailingDigest> digest;
  std::mutex mu;
  bool metadataKnown = false;
  int64_t nextIndex = 1;
  int64_t nextOffset = 0;
  std::map<int64_t, std::vector<uint8_t>> pendingChunks;
  size_t pendingBytes = 0;
  std::once_flag finalizeOnce;
  // Legacy peer transfers only: when the last frame of the transfer arrived,
  // for reaping receivers that went quiet.
  concurrency::TimePoint lastActivity{};

  // Writes one chunk at nextOffset and advances; the caller holds mu.
  Status flushChunkLocked(int64_t index, std::span<const uint8_t> data);
  // Ends the digest and closes the file; the caller holds mu.
  Status closeFileLocked();
};

// The flow-control state of one server-mediated download; guarded by mu.
struct DownloadSession {
  std::string fileID;
  uint32_t streamID = 0;
  int64_t receivedCount = 0;
  std::unique_ptr<stream::WindowController> wc;
  std::mutex mu;
};

// What one upload is asked to do; an attempt only reads it.
struct UploadRequest {
  std::string target;
  std::string path;
  std::string kind;
  std::string fileID;
  std::optional<frame::MessageMediaEvent> media;
  int64_t size = 0;
  std::string filename;
  std::string label;
  std::vector<uint8_t> key;
  int64_t plainSize = 0;
  // A sealed upload under a key that sealed a file before: the digests of
  // that file; the upload fails before a changed piece is sealed.
  std::shared_ptr<const PlainDigests> sealsAgain;
  // A sealed upload: set to the SHA-256 of the plain bytes it sealed.
  std::shared_ptr<std::string> sealedDigest;
  std::shared_ptr<int64_t> expiresAt;

  const std::string& reportName() const { return label.empty() ? filename : label; }
};

// One upload attempt's session, reached by the frame handlers through the
// client's uploadSessions table. The attempt's own fields are written before
// the session is published; mu guards file, written and hasher; readyOnce
// publishes resumeFrom and refused before readyCh is released.
struct UploadSession {
  std::string fileID;
  std::string localPath;
  int64_t chunkSize = 0;
  int64_t totalChunks = 0;
  std::atomic<int64_t> currentIdx{0};
  uint32_t streamID = 0;
  LocalFile file;
  digest::Sha256Hasher hasher;
  std::function<void(int64_t, int64_t)> progressCb;
  int64_t written = 0;
  std::mutex mu;
  std::shared_ptr<concurrency::BoundedQueue<frame::FileAck>> ackChan;
  concurrency::Signal readyCh;
  std::once_flag readyOnce;
  int64_t resumeFrom = 0;
  std::string refused;
  std::unique_ptr<stream::WindowController> wc;
  // Released when the upload is cancelled, so that its attempt ends at once.
  concurrency::Signal cancelled;
  // The attempt's frames: ended with the attempt or by its cancel, so that
  // what still waits in the send queues is never written.
  std::shared_ptr<SendScope> scope;
};

// A download that is opened after reception.
struct SealedDownload {
  std::vector<uint8_t> key;
  std::string name;
};

// JSON of a transfer frame's record; "{}" (with a debug line) when the record
// cannot be encoded.
template <typename T>
std::string mustJSON(const T& record);

std::string mustJSONFailed(const Error& err);

template <typename T>
std::string mustJSON(const T& record) {
  auto body = frame::encodeJson(record);
  if (!body.ok()) return mustJSONFailed(body.error());
  return std::move(*body);
}

}  // namespace kandro::client
