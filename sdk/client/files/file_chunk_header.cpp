#include "sdk/client/files/file_chunk_header.h"

#include <algorithm>

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {
KANDRO_FRAME_JSON_RECORD(client::UploadChunkHeader);
}  // namespace kandro::frame

namespace kandro::client {

ChunkSplitError splitChunkPayload(std::span<const uint8_t> payload, SplitChunk& out, Error& err) {
  auto sep = std::find(payload.begin(), payload.end(), uint8_t{0x1E});
  if (sep == payload.end()) return ChunkSplitError::noSeparator;
  auto headerLen = static_cast<size_t>(sep - payload.begin());
  std::string_view text(reinterpret_cast<const char*>(payload.data()), headerLen);
  auto header = frame::decodeJson<UploadChunkHeader>(text);
  if (!header.ok()) {
    err = header.error();
    return ChunkSplitError::badHeader;
  }
  out.header = std::move(*header);
  out.data = payload.subspan(headerLen + 1);
  return ChunkSplitError::none;
}

}  // namespace kandro::client
