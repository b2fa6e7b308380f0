// File transfer records of the server-mediated flow (upload, availability,
// download, acknowledgements) and of the older peer-to-peer flow. Digests are
// SHA-256 values as hexadecimal text. Compression is "" (bytes as they are),
// "zstd" or "sealed".
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/frame/json_record.h"
#include "pkg/frame/records_events.h"

namespace kandro::frame {

// Frame type 240: a peer-to-peer transfer starts.
struct FileMetadata {
  std::string FileID{};
  std::string Filename{};
  int64_t Size = 0;
  std::string MIME{};
  std::string SenderID{};
  std::string TargetID{};
  int64_t ChunkSize = 0;
  std::string Compression{};
  int64_t WindowSize = 0;
  int64_t SuggestedChunkSize = 0;

  static constexpr std::string_view kJsonName = "FileMetadata";
  static constexpr auto jsonFields() {
    using R = FileMetadata;
    return std::tuple{always("file_id", &R::FileID),
                      always("filename", &R::Filename),
                      always("size", &R::Size),
                      omitEmpty("mime", &R::MIME),
                      always("sender_id", &R::SenderID),
                      always("target_id", &R::TargetID),
                      always("chunk_size", &R::ChunkSize),
                      omitEmpty("compression", &R::Compression),
                      omitEmpty("window_size", &R::WindowSize),
                      omitEmpty("suggested_chunk_size", &R::SuggestedChunkSize)};
  }
  bool operator==(const FileMetadata&) const = default;
};

// Frame types 242, 245 and 249: all chunks were sent.
struct FileEnd {
  std::string FileID{};
  int64_t TotalChunks = 0;
  std::string SHA256{};

  static constexpr std::string_view kJsonName = "FileEnd";
  static constexpr auto jsonFields() {
    using R = FileEnd;
    return std::tuple{always("file_id", &R::FileID), always("total_chunks", &R::TotalChunks),
                      omitEmpty("sha256", &R::SHA256)};
  }
  bool operator==(const FileEnd&) const = default;
};

// Frame type 243: the uploader's announcement and the service's answer.
// compression and resume_from are written even when empty or 0.
struct FileUploadMetadata {
  std::string FileID{};
  std::string Filename{};
  int64_t Size = 0;
  std::string MIME{};
  std::string Recipient{};
  int64_t ChunkSize = 0;
  int64_t TotalChunks = 0;
  std::string Compression{};
  int64_t ResumeFrom = 0;
  std::string Status{};
  std::string Error{};
  std::string Kind{};
  std::optional<MessageMediaEvent> Media{};

  static constexpr std::string_view kJsonName = "FileUploadMetadata";
  static constexpr auto jsonFields() {
    using R = FileUploadMetadata;
    return std::tuple{always("file_id", &R::FileID),
                      always("filename", &R::Filename),
                      always("size", &R::Size),
                      always("mime", &R::MIME),
                      always("recipient", &R::Recipient),
                      always("chunk_size", &R::ChunkSize),
                      always("total_chunks", &R::TotalChunks),
                      always("compression", &R::Compression),
                      always("resume_from", &R::ResumeFrom),
                      omitEmpty("status", &R::Status),
                      omitEmpty("error", &R::Error),
                      omitEmpty("kind", &R::Kind),
                      omitEmpty("media", &R::Media)};
  }
  bool operator==(const FileUploadMetadata&) const = default;
};

// Frame type 246: a file waits for the recipient.
struct FileAvailable {
  std::string FileID{};
  std::string Filename{};
  int64_t Size = 0;
  int64_t StoredSize = 0;
  std::string MIME{};
  std::string SenderID{};
  std::string SHA256{};
  std::string OriginalSHA{};
  std::string Compression{};
  int64_t TotalChunks = 0;
  int64_t ChunkSize = 0;
  std::string StorageSHA256{};
  bool SHA256Match = false;
  uint64_t Sequence = 0;
  std::string Store{};
  std::string RecipientID{};

  static constexpr std::string_view kJsonName = "FileAvailable";
  static constexpr auto jsonFields() {
    using R = FileAvailable;
    return std::tuple{always("file_id", &R::FileID),
                      always("filename", &R::Filename),
                      always("size", &R::Size),
                      always("stored_size", &R::StoredSize),
                      always("mime", &R::MIME),
                      always("sender_id", &R::SenderID),
                      always("sha256", &R::SHA256),
                      always("original_sha256", &R::OriginalSHA),
                      always("compression", &R::Compression),
                      always("total_chunks", &R::TotalChunks),
                      always("chunk_size", &R::ChunkSize),
                      omitEmpty("storage_sha256", &R::StorageSHA256),
                      always("sha256_match", &R::SHA256Match),
                      omitEmpty("sequence", &R::Sequence),
                      omitEmpty("store", &R::Store),
                      omitEmpty("recipient_id", &R::RecipientID)};
  }
  bool operator==(const FileAvailable&) const = default;
};

// Frame type 247.
struct FileDownloadRequest {
  std::string FileID{};
  int64_t StartChunk = 0;
  std::string MediaType{};
  std::string Room{};

  static constexpr std::string_view kJsonName = "FileDownloadRequest";
  static constexpr auto jsonFields() {
    using R = FileDownloadRequest;
    return std::tuple{always("file_id", &R::FileID), always("start_chunk", &R::StartChunk),
                      omitEmpty("media_type", &R::MediaType), omitEmpty("room", &R::Room)};
  }
  bool operator==(const FileDownloadRequest&) const = default;
};

// Frame type 250: acknowledgement of chunks. Status "error" marks a refusal
// with its text in Error.
struct FileAck {
  std::string FileID{};
  int64_t ChunkIndex = 0;
  int64_t AckedUpTo = 0;
  std::string Status{};
  int64_t WindowSize = 0;
  int64_t SuggestedWindow = 0;
  int64_t SuggestedChunk = 0;
  std::string Error{};
  bool Final = false;
  int64_t ExpiresAt = 0;

  static constexpr std::string_view kJsonName = "FileAck";
  static constexpr auto jsonFields() {
    using R = FileAck;
    return std::tuple{always("file_id", &R::FileID),        always("chunk_index", &R::ChunkIndex),
                      always("acked_up_to", &R::AckedUpTo), always("status", &R::Status),
                      omitEmpty("window", &R::WindowSize),  omitEmpty("sw", &R::SuggestedWindow),
                      omitEmpty("sc", &R::SuggestedChunk),  omitEmpty("error", &R::Error),
                      omitEmpty("final", &R::Final),        omitEmpty("expires_at", &R::ExpiresAt)};
  }
  bool operator==(const FileAck&) const = default;
};

// Frame type 252: either side stops a transfer.
struct FileCancel {
  std::string FileID{};
  std::string Reason{};

  static constexpr std::string_view kJsonName = "FileCancel";
  static constexpr auto jsonFields() {
    using R = FileCancel;
    return std::tuple{always("file_id", &R::FileID), omitEmpty("reason", &R::Reason)};
  }
  bool operator==(const FileCancel&) const = default;
};

// A completed peer-to-peer download as handed to the file-received listener
// (not a frame payload).
struct ReceivedFile {
  std::string FileID{};
  std::string Filename{};
  int64_t Size = 0;
  std::string SenderID{};
  std::string LocalPath{};
  std::string MIME{};

  static constexpr std::string_view kJsonName = "ReceivedFile";
  static constexpr auto jsonFields() {
    using R = ReceivedFile;
    return std::tuple{always("file_id", &R::FileID),
                      always("filename", &R::Filename),
                      always("size", &R::Size),
                      always("sender_id", &R::SenderID),
                      always("local_path", &R::LocalPath),
                      omitEmpty("mime", &R::MIME)};
  }
  bool operator==(const ReceivedFile&) const = default;
};

}  // namespace kandro::frame
