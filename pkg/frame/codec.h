// The frame codec: a 12-byte big-endian header (type 2, flags 1, ext 1,
// stream id 4, payload length 4) followed directly by the payload. There is no
// magic, version or checksum; the transport supplies the outer boundary.
//
// Thread safety: every function may be called from any thread; the codec keeps
// no state across calls (the pools it uses are thread-safe).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "pkg/frame/encoded_frame.h"
#include "pkg/frame/frame.h"

namespace kandro::frame {

inline constexpr size_t kHeaderSize = 12;
// The payload limit of the decoders unless the setting
// `server.max_frame_payload_size` holds a positive value.
inline constexpr int64_t kDefaultMaxPayloadSize = 2097152;

// One shared value for every decoder; compare with errors::is.
KANDRO_SENTINEL inline const Error ErrPayloadTooLarge =
    errors::sentinel("frame payload exceeds maximum allowed size");

// The largest payload length the decoders accept; read on every decode.
int64_t MaxPayloadSize();

// Encodes `f` into a pooled buffer of exactly 12 + payload length bytes. The
// result gives its buffer back to the pool when destroyed. Fails with
// "nil frame" for a null frame.
Result<EncodedFrame> EncodePooled(const Frame* f);
inline Result<EncodedFrame> EncodePooled(const Frame& f) { return EncodePooled(&f); }

namespace detail {
inline uint32_t bigEndian32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  return __builtin_bswap32(v);
}
}  // namespace detail

// The size of `f` encoded: the header and the payload.
inline size_t EncodedSize(const Frame& f) { return kHeaderSize + f.Payload.size(); }

// Encodes `f` into the front of `out`, a buffer of the caller's, and answers
// the number of bytes written (EncodedSize(f)). Answers 0 and writes nothing
// when `out` is smaller than that or the payload is longer than the 32-bit
// length field can describe. No result object and no allocation: for paths
// that encode many small frames.
inline size_t EncodeTo(const Frame& f, std::span<uint8_t> out) noexcept {
  const std::span<const uint8_t> payload = f.Payload.bytes();
  if (payload.size() > UINT32_MAX || out.size() < kHeaderSize + payload.size()) return 0;
  const auto length = static_cast<uint32_t>(payload.size());
  // Three big-endian words, each stored straight into `out`: type, flags
  // and ext; the stream id; the length.
  const uint32_t head =
      detail::bigEndian32(uint32_t{f.Type} << 16 | uint32_t{f.Flags} << 8 | f.Ext);
  const uint32_t stream = detail::bigEndian32(f.StreamID);
  const uint32_t len = detail::bigEndian32(length);
  std::memcpy(out.data(), &head, 4);
  std::memcpy(out.data() + 4, &stream, 4);
  std::memcpy(out.data() + 8, &len, 4);
  if (length > 0) std::memcpy(out.data() + kHeaderSize, payload.data(), length);
  return kHeaderSize + length;
}

// Encodes `f` into a pooled buffer like EncodePooled, without a result
// object. Answers an empty value when the payload is longer than the length
// field can describe (EncodePooled names that error).
EncodedFrame EncodeToPool(const Frame& f);

// Fills `f` from the front of `bytes`; the payload aliases `bytes` (none for a
// zero length). Bytes after the first frame are ignored. On failure `f` is left
// as it was. Errors: "buffer too small", ErrPayloadTooLarge (checked before
// the input length), "incomplete payload".
Status DecodeInto(Frame& f, std::span<const uint8_t> bytes);

// A new record holding its own copy of the payload (none for a zero length).
Result<FramePtr> Decode(std::span<const uint8_t> bytes);

// A new record whose payload aliases `bytes` (present but empty for a zero
// length); for datagram read paths.
Result<FramePtr> ZeroCopyDecode(std::span<const uint8_t> bytes);

// A description of raw frame bytes that is safe to log: the header's type,
// flags, stream id and declared length, and the input size. Payload bytes are
// never included (they can carry tokens).
std::string describeForLog(std::span<const uint8_t> bytes);

}  // namespace kandro::frame
