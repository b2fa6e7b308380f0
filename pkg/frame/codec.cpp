#include "pkg/frame/codec.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/config/config.h"

namespace kandro::frame {
namespace {

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t readU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

struct Header {
  FrameType type;
  uint8_t flags;
  uint8_t ext;
  uint32_t streamId;
  uint32_t length;
};

// The checks common to the three decoders, in their fixed order.
Result<Header> readHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return errors::make("buffer too small");
  const uint8_t* p = bytes.data();
  Header h{readU16(p), p[2], p[3], readU32(p + 4), readU32(p + 8)};
  // The declared length is checked before the input length, so an oversize
  // header is refused even when only the header has arrived.
  if (static_cast<int64_t>(h.length) > MaxPayloadSize()) return ErrPayloadTooLarge;
  if (bytes.size() - kHeaderSize < h.length) return errors::make("incomplete payload");
  return h;
}

void applyHeader(Frame& f, const Header& h) {
  f.Type = h.type;
  f.Flags = h.flags;
  f.Ext = h.ext;
  f.StreamID = h.streamId;
}

}  // namespace

int64_t MaxPayloadSize() {
  if (config::HasRegistry()) {
    int64_t v = config::GetInt("server.max_frame_payload_size");
    if (v > 0) return v;
  }
  return kDefaultMaxPayloadSize;
}

namespace {

// Both pooled encodes in one body, inlined into each; the payload's length
// has been checked.
inline EncodedFrame encodeIntoPoolBuffer(const Frame& f) {
  const size_t need = EncodedSize(f);
  detail::Buffer buf = detail::takeBuffer();
  bool fromPool = true;
  if (buf.capacity < need) {
    // Too small: the pool buffer is dropped and one of the exact size made;
    // it joins the pool when it is given back.
    buf = detail::Buffer{std::unique_ptr<uint8_t[]>(new uint8_t[need]), need};
    fromPool = false;
  }
  (void)EncodeTo(f, {buf.data.get(), need});
  return EncodedFrame(std::move(buf), need, fromPool);
}

bool encodable(const Frame& f) {
  // The length field has 32 bits; a longer payload cannot be framed.
  return f.Payload.size() <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

EncodedFrame EncodeToPool(const Frame& f) {
  if (!encodable(f)) return EncodedFrame();
  return encodeIntoPoolBuffer(f);
}

Result<EncodedFrame> EncodePooled(const Frame* f) {
  if (f == nullptr) return errors::make("nil frame");
  if (!encodable(*f)) return errors::make("frame payload exceeds maximum encodable size");
  return encodeIntoPoolBuffer(*f);
}

Status DecodeInto(Frame& f, std::span<const uint8_t> bytes) {
  Result<Header> h = readHeader(bytes);
  if (!h.ok()) return h.error();
  applyHeader(f, *h);
  if (h->length > 0) {
    f.Payload = PayloadBytes::view(bytes.subspan(kHeaderSize, h->length));
  } else {
    f.Payload.reset();
  }
  return okStatus();
}

Result<FramePtr> Decode(std::span<const uint8_t> bytes) {
  Result<Header> h = readHeader(bytes);
  if (!h.ok()) return h.error();
  FramePtr f = GetFrame();
  applyHeader(*f, *h);
  if (h->length > 0) f->Payload = PayloadBytes::copyOf(bytes.subspan(kHeaderSize, h->length));
  return f;
}

Result<FramePtr> ZeroCopyDecode(std::span<const uint8_t> bytes) {
  Result<Header> h = readHeader(bytes);
  if (!h.ok()) return h.error();
  FramePtr f = GetFrame();
  applyHeader(*f, *h);
  f->Payload = PayloadBytes::view(bytes.subspan(kHeaderSize, h->length));
  return f;
}

std::string describeForLog(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return fmt::format("short header ({} bytes)", bytes.size());
  const uint8_t* p = bytes.data();
  return fmt::format("type={} flags=0x{:02X} stream={} len={} bytes={}", readU16(p), p[2],
                     readU32(p + 4), readU32(p + 8), bytes.size());
}

}  // namespace kandro::frame
