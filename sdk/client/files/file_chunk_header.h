// The JSON header in front of a chunk's bytes (upload, download and peer
// chunks): {"file_id", "index"}, then one byte 0x1E, then the data.
//
// Thread safety: plain value type and free functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"

namespace kandro::client {

struct UploadChunkHeader {
  std::string FileID{};
  int64_t Index = 0;

  static constexpr std::string_view kJsonName = "uploadChunkHeader";
  static constexpr auto jsonFields() {
    using R = UploadChunkHeader;
    return std::tuple{frame::always("file_id", &R::FileID), frame::always("index", &R::Index)};
  }
};

// A chunk payload split at its first 0x1E; data views the payload.
struct SplitChunk {
  UploadChunkHeader header;
  std::span<const uint8_t> data;
};

// Errors: `missingSeparator` as given when there is no 0x1E; the decoder's
// error (to be wrapped by the caller) when the header is not valid.
enum class ChunkSplitError { none, noSeparator, badHeader };
ChunkSplitError splitChunkPayload(std::span<const uint8_t> payload, SplitChunk& out, Error& err);

}  // namespace kandro::client
