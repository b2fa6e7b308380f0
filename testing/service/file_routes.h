// The loopback service's file transfers: it takes uploads in numbered chunks
// (answering the metadata with "ready" or "resume", acknowledging every fourth
// chunk, confirming storage with a final acknowledgement), keeps each stored
// file in a temporary folder (a zstd stream is unpacked first), announces it
// to its recipient, serves downloads in chunks under the downloader's
// acknowledgements, and passes cancellations to the other side.
//
// A file uploaded to a group ("g-" recipient) as a media message or a plain
// file is handed on as a finished group upload, for the group routes to post
// into the room; members of the room may fetch it.
//
// Tests can make it misbehave: hold upload acknowledgements, drop, hold back
// (reorder) or corrupt one download chunk, or stop a download after a chunk.
//
// Thread safety: every public operation may be called from any thread; one
// mutex guards the state. ServiceCore calls onFrame under its own lock, and
// nothing here calls back into ServiceCore.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"
#include "testing/service/stream_sequence.h"

namespace kandro::testing {

class FileRoutes {
 public:
  using Forwards = std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>;

  FileRoutes();
  ~FileRoutes();
  FileRoutes(const FileRoutes&) = delete;
  FileRoutes& operator=(const FileRoutes&) = delete;

  // Keeps the stored files in `folder` from now on, each under its file id
  // with the record of its announcement beside it, and takes up the files an
  // earlier run kept there that have not expired. Call it before the first
  // frame. Returns "" or why the folder cannot be used
  // (file_routes_store.cpp).
  std::string keepFilesIn(const std::string& folder);

  // True for the frame types handled here (243 to 252, those a client sends).
  static bool handles(uint16_t type);
  // The part of a frame's payload the connection records keep: a chunk
  // frame's header only, so that they do not hold every transferred byte.
  static std::string_view recordedPayload(uint16_t type, std::string_view payload);

  void onFrame(const std::string& user, uint16_t type, uint32_t streamId, std::string_view payload,
               const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
               std::vector<std::vector<uint8_t>>& replies);

  // A plain file or media message stored for a room ("g-" recipient), or a
  // media message for a person.
  struct GroupUpload {
    std::string owner, room, fileId, filename, mime;
    std::string kind;  // "media" or "file"
    int64_t size = 0;
    std::string media;  // the upload's media record as JSON ("" for a file)
  };
  // The uploads finished since the last call that make a message, oldest
  // first.
  std::vector<GroupUpload> takeGroupUploads();
  // Who may fetch a file uploaded to a room besides its owner. Set before
  // the first frame; called from onFrame, under both locks, so it must not
  // call back into this object.
  void setRoomMember(std::function<bool(const std::string& room, const std::string& user)> rule);

  // --- test controls ---
  // Upload acknowledgements for chunks from `index` on are withheld, and
  // upload ends are ignored, until released with nullopt.
  void holdUploadAcksFrom(std::optional<int64_t> index);
  // The chunk of that index in every later download is ...
  void dropDownloadChunk(int64_t index);     // never sent
  void delayDownloadChunk(int64_t index);    // sent right after the next one
  void corruptDownloadChunk(int64_t index);  // sent with its first byte flipped
  void pauseDownloadsAfter(int64_t index);   // the last one sent
  void setDownloadChunkSize(int64_t bytes);
  // Every later upload is stored cut to its first `bytes` bytes and announced
  // and served as that (size and digest of the cut bytes); nullopt keeps
  // whole files again.
  void cutStoredFilesAt(std::optional<int64_t> bytes);
  // The `n`-th new upload from now on (1: the next) is refused at its
  // metadata with the error "refused by the test service".
  void refuseUpload(int n);
  // Window and chunk-size hints in upload acknowledgements (0: none).
  void setUploadHints(int64_t window, int64_t chunk);

  // --- what it saw ---
  struct ChunkSeen {
    uint32_t streamId = 0;
    int64_t index = 0;
  };
  std::vector<ChunkSeen> uploadChunks(const std::string& fileID) const;
  // The highest chunk index acknowledged to the uploader (-1: none).
  int64_t uploadAckedUpTo(const std::string& fileID) const;
  // The SHA-256 of a stored file's content ("" while not stored).
  std::string storedSHA256(const std::string& fileID) const;
  // A stored file's content (empty while not stored).
  std::vector<uint8_t> storedBytes(const std::string& fileID) const;
  // The file-available records announced to `user` with a sequence above
  // `after`, with their sequences, oldest first (files withdrawn since are
  // left out).
  std::vector<std::pair<uint64_t, std::string>> announcementsAfter(const std::string& user,
                                                                   uint64_t after) const;
  // The contents of the files `owner` uploaded with that kind and that were
  // stored whole ("diagnostic_log" for a sent log).
  std::vector<std::string> storedContents(const std::string& owner, const std::string& kind) const;
  // "user file_id reason" of every cancel received, in order.
  std::vector<std::string> cancels() const;
  // Waits until `pred` (which may call the accessors above) holds.
  bool waitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  struct Upload;
  struct Download;
  struct Stored {
    std::string owner, recipient, filename, mime, kind, path, sha256, media;
    int64_t size = 0;
    std::string announcement;  // the file-available record sent for it ("" when none)
    int64_t expiresAt = 0;     // milliseconds since 1970
  };

  void onMetadata(const std::string& user, uint32_t streamId, std::string_view payload,
                  std::vector<std::vector<uint8_t>>& replies);
  void onChunk(const std::string& user, uint32_t streamId, std::string_view payload,
               std::vector<std::vector<uint8_t>>& replies);
  void onEnd(const std::string& user, uint32_t streamId, std::string_view payload,
             const std::vector<ConnectionRecord>& records,
             std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
             std::vector<std::vector<uint8_t>>& replies);
  void onDownloadRequest(const std::string& user, uint32_t streamId, std::string_view payload,
                         std::vector<std::vector<uint8_t>>& replies);
  void onAck(const std::string& user, std::string_view payload,
             std::vector<std::vector<uint8_t>>& replies);
  void onCancel(const std::string& user, std::string_view payload,
                const std::vector<ConnectionRecord>& records,
                std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out);
  void pump(Download& d, std::vector<std::vector<uint8_t>>& replies);
  void changed();
  // With a kept folder: moves a newly stored file to its place under its id
  // and writes its record (file_routes_store.cpp); false when that failed.
  bool keep(const std::string& fileID, Stored& f);
  // Removes a stored file and, in a kept folder, its record.
  void discard(const std::string& fileID, const Stored& f);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  uint64_t version_ = 0;  // guarded by mu_; bumped on every change
  std::string dir_;       // the folder of uploads and stored files
  bool kept_ = false;     // dir_ was named by keepFilesIn(), not made here
  uint64_t nextFile_ = 0;
  StreamSequence sequence_;  // the file-announcement stream
  // Recipient -> (sequence, file id) of every announcement, in order.
  std::map<std::string, std::vector<std::pair<uint64_t, std::string>>> announced_;
  std::map<std::string, std::unique_ptr<Upload>> uploads_;
  std::map<std::string, std::unique_ptr<Stored>> stored_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Download>> downloads_;
  std::map<std::string, std::vector<ChunkSeen>> chunksSeen_;
  std::map<std::string, int64_t> ackedUpTo_;
  std::vector<std::string> cancels_;
  std::vector<GroupUpload> groupUploads_;
  std::function<bool(const std::string& room, const std::string& user)> roomMember_;
  std::optional<int64_t> holdFrom_;
  int refuseCountdown_ = 0;  // uploads until the refused one; 0: none
  std::optional<int64_t> dropChunk_, delayChunk_, corruptChunk_, pauseAfter_, cutAt_;
  int64_t downloadChunkSize_ = 65536;
  int64_t hintWindow_ = 0, hintChunk_ = 0;
};

}  // namespace kandro::testing
