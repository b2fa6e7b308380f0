#include "pkg/frame/codec.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/registry.h"

namespace kandro::frame {
namespace {

std::vector<uint8_t> header(uint16_t type, uint8_t flags, uint8_t ext, uint32_t stream,
                            uint32_t len) {
  return {static_cast<uint8_t>(type >> 8),
          static_cast<uint8_t>(type),
          flags,
          ext,
          static_cast<uint8_t>(stream >> 24),
          static_cast<uint8_t>(stream >> 16),
          static_cast<uint8_t>(stream >> 8),
          static_cast<uint8_t>(stream),
          static_cast<uint8_t>(len >> 24),
          static_cast<uint8_t>(len >> 16),
          static_cast<uint8_t>(len >> 8),
          static_cast<uint8_t>(len)};
}

std::vector<uint8_t> withPayload(std::vector<uint8_t> head, size_t n, uint8_t seed = 1) {
  for (size_t i = 0; i < n; ++i) head.push_back(static_cast<uint8_t>(seed + i * 7));
  return head;
}

std::vector<uint8_t> toVector(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(CodecTest, EncodesTheExactWireHeader) {
  Frame f;
  f.Type = 0x0102;
  f.Flags = 0xA4;
  f.Ext = 0x7E;
  f.StreamID = 0xDEADBEEF;
  f.Payload = PayloadBytes::copyOf(std::string_view("hi"));
  auto enc = EncodePooled(&f);
  ASSERT_TRUE(enc.ok()) << enc.error().message();
  EXPECT_EQ(toVector(EncodePooled(f)->bytes()), toVector(enc->bytes()));
  std::vector<uint8_t> want = {0x01, 0x02, 0xA4, 0x7E, 0xDE, 0xAD, 0xBE,
                               0xEF, 0x00, 0x00, 0x00, 0x02, 'h',  'i'};
  EXPECT_EQ(toVector(enc->bytes()), want);
}

struct RoundTripCase {
  const char* name;
  FrameType type;
  uint8_t flags;
  uint8_t ext;
  uint32_t stream;
  size_t len;
};

TEST(CodecTest, RoundTripsThroughEveryDecoder) {
  constexpr std::array<RoundTripCase, 7> cases = {{
      {"all zero, empty payload", 0, 0, 0, 0, 0},
      {"message", 3, 0x04, 0, 1, 120},
      {"video with fragment ext", 75, 0x20, 0xC3, 0x80000001, 1200},
      {"max type and stream", 0xFFFF, 0xFF, 0xFF, 0xFFFFFFFF, 1},
      {"largest pooled payload", 244, 0x10, 0, 12345, 8180},
      {"first unpooled payload", 244, 0x10, 0, 12345, 8181},
      {"large payload", 241, 0x00, 0, 7, 70000},
  }};
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload = withPayload({}, c.len, 3);
    Frame in;
    in.Type = c.type;
    in.Flags = c.flags;
    in.Ext = c.ext;
    in.StreamID = c.stream;
    in.Payload = PayloadBytes::view(payload);
    auto enc = EncodePooled(&in);
    ASSERT_TRUE(enc.ok());
    ASSERT_EQ(enc->size(), kHeaderSize + c.len);

    auto check = [&](const Frame& out) {
      EXPECT_EQ(out.Type, c.type);
      EXPECT_EQ(out.Flags, c.flags);
      EXPECT_EQ(out.Ext, c.ext);
      EXPECT_EQ(out.StreamID, c.stream);
      EXPECT_EQ(toVector(out.Payload.bytes()), payload);
    };
    Frame into;
    ASSERT_TRUE(DecodeInto(into, enc->bytes()).ok());
    check(into);
    auto copied = Decode(enc->bytes());
    ASSERT_TRUE(copied.ok());
    check(**copied);
    auto viewed = ZeroCopyDecode(enc->bytes());
    ASSERT_TRUE(viewed.ok());
    check(**viewed);
  }
}

TEST(CodecTest, ZeroLengthPayloadPresence) {
  std::vector<uint8_t> in = header(10, 1, 0, 1, 0);
  Frame f;
  f.Payload = PayloadBytes::own({1, 2, 3});  // dropped by the decode
  ASSERT_TRUE(DecodeInto(f, in).ok());
  EXPECT_FALSE(f.Payload.present());

  auto copied = Decode(in);
  ASSERT_TRUE(copied.ok());
  EXPECT_FALSE((*copied)->Payload.present());

  auto viewed = ZeroCopyDecode(in);
  ASSERT_TRUE(viewed.ok());
  EXPECT_TRUE((*viewed)->Payload.present());
  EXPECT_TRUE((*viewed)->Payload.empty());
}

struct ErrorCase {
  const char* name;
  std::vector<uint8_t> input;
  const char* want;  // nullptr: decodes
};

TEST(CodecTest, DecodeErrorsAreExactAndOrdered) {
  const std::vector<ErrorCase> cases = {
      {"empty input", {}, "buffer too small"},
      {"eleven bytes whatever they say", std::vector<uint8_t>(11, 0xFF), "buffer too small"},
      {"oversize declared with only the header", header(3, 0, 0, 1, 2097153),
       "frame payload exceeds maximum allowed size"},
      {"oversize declared with a short body", withPayload(header(3, 0, 0, 1, 0xFFFFFFFF), 10),
       "frame payload exceeds maximum allowed size"},
      {"one byte missing", withPayload(header(3, 0, 0, 1, 100), 99), "incomplete payload"},
      {"header only, length one", header(3, 0, 0, 1, 1), "incomplete payload"},
      {"largest allowed payload", withPayload(header(3, 0, 0, 1, 2097152), 2097152), nullptr},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame into;
    Status st = DecodeInto(into, c.input);
    auto copied = Decode(c.input);
    auto viewed = ZeroCopyDecode(c.input);
    if (c.want == nullptr) {
      EXPECT_TRUE(st.ok()) << st.message();
      EXPECT_TRUE(copied.ok());
      EXPECT_TRUE(viewed.ok());
      continue;
    }
    EXPECT_EQ(st.message(), c.want);
    EXPECT_EQ(copied.error().message(), c.want);
    EXPECT_EQ(viewed.error().message(), c.want);
    const bool tooLarge = std::string(c.want) == ErrPayloadTooLarge.message();
    EXPECT_EQ(errors::is(st, ErrPayloadTooLarge), tooLarge);
    EXPECT_EQ(errors::is(copied.error(), ErrPayloadTooLarge), tooLarge);
    EXPECT_EQ(errors::is(viewed.error(), ErrPayloadTooLarge), tooLarge);
  }
}

TEST(CodecTest, FailedDecodeIntoLeavesTheRecordAlone) {
  std::vector<uint8_t> keep = {5, 6};
  Frame f;
  f.Type = 9;
  f.Flags = 1;
  f.Ext = 2;
  f.StreamID = 3;
  f.Payload = PayloadBytes::view(keep);
  EXPECT_FALSE(DecodeInto(f, withPayload(header(4, 4, 4, 4, 50), 10)).ok());
  EXPECT_EQ(f.Type, 9);
  EXPECT_EQ(f.Flags, 1);
  EXPECT_EQ(f.Ext, 2);
  EXPECT_EQ(f.StreamID, 3u);
  EXPECT_EQ(f.Payload.data(), keep.data());
}

TEST(CodecTest, TrailingBytesAreIgnored) {
  std::vector<uint8_t> in = withPayload(header(3, 4, 0, 1, 100), 150);
  Frame f;
  ASSERT_TRUE(DecodeInto(f, in).ok());
  EXPECT_EQ(f.Payload.size(), 100u);
  EXPECT_EQ(f.Payload.data(), in.data() + kHeaderSize);
  auto copied = Decode(in);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(toVector((*copied)->Payload.bytes()),
            std::vector<uint8_t>(in.begin() + 12, in.begin() + 112));
}

TEST(CodecTest, ViewDecodersAliasTheInputCopyingDecoderDoesNot) {
  std::vector<uint8_t> in = withPayload(header(3, 0, 0, 1, 4), 4);
  Frame into;
  ASSERT_TRUE(DecodeInto(into, in).ok());
  auto copied = Decode(in);
  auto viewed = ZeroCopyDecode(in);
  ASSERT_TRUE(copied.ok());
  ASSERT_TRUE(viewed.ok());
  const uint8_t before = in[12];
  in[12] = static_cast<uint8_t>(before + 1);
  EXPECT_EQ(into.Payload.bytes()[0], in[12]);
  EXPECT_EQ((*viewed)->Payload.bytes()[0], in[12]);
  EXPECT_EQ((*copied)->Payload.bytes()[0], before);
  EXPECT_TRUE((*copied)->Payload.owned());
}

TEST(CodecTest, RegistryLimitsThePayloadSize) {
  struct LimitCase {
    const char* name;
    bool asText;
    int64_t setting;
    int64_t wantMax;
  };
  constexpr std::array<LimitCase, 4> cases = {{
      {"positive number", false, 100, 100},
      {"positive integer text", true, 100, 100},
      {"zero falls back", false, 0, kDefaultMaxPayloadSize},
      {"negative falls back", false, -5, kDefaultMaxPayloadSize},
  }};
  EXPECT_EQ(MaxPayloadSize(), kDefaultMaxPayloadSize);
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    config::Registry r;
    if (c.asText) {
      r.set("server.max_frame_payload_size", std::to_string(c.setting));
    } else {
      r.set("server.max_frame_payload_size", c.setting);
    }
    config::ScopedRegistry scoped(std::move(r));
    EXPECT_EQ(MaxPayloadSize(), c.wantMax);
    const auto max = static_cast<uint32_t>(c.wantMax);
    Frame f;
    EXPECT_TRUE(errors::is(DecodeInto(f, header(3, 0, 0, 1, max + 1)), ErrPayloadTooLarge));
    EXPECT_EQ(DecodeInto(f, header(3, 0, 0, 1, max)).message(), "incomplete payload");
  }
  EXPECT_EQ(MaxPayloadSize(), kDefaultMaxPayloadSize);
}

TEST(CodecTest, EncodeErrors) {
  auto nil = EncodePooled(nullptr);
  ASSERT_FALSE(nil.ok());
  EXPECT_EQ(nil.error().message(), "nil frame");

  // A payload longer than the 32-bit length field can express is refused
  // instead of being framed with a truncated length. The view is never read.
  static const uint8_t byte = 0;
  Frame huge;
  huge.Payload = PayloadBytes::view(std::span<const uint8_t>(&byte, size_t{1} << 32));
  auto enc = EncodePooled(&huge);
  ASSERT_FALSE(enc.ok());
  EXPECT_EQ(enc.error().message(), "frame payload exceeds maximum encodable size");
}

// The caller-buffer encode writes exactly the bytes of the pooled encode,
// touches nothing past them, and refuses a buffer one byte short without
// writing into it.
TEST(CodecTest, EncodeToWritesThePooledBytesIntoTheCallersBuffer) {
  struct Case {
    const char* name;
    size_t payload;
  };
  constexpr std::array<Case, 4> kCases{
      {{"empty", 0}, {"64 B", 64}, {"1 KiB", 1024}, {"past a pool buffer", 20000}}};
  constexpr uint8_t kCanary = 0xAA;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload = withPayload({}, c.payload, 3);
    Frame f;
    f.Type = 0x0A0B;
    f.Flags = 0x10;
    f.Ext = 0x02;
    f.StreamID = 0x01020304;
    f.Payload = PayloadBytes::view(payload);
    const std::vector<uint8_t> want = toVector(EncodePooled(&f)->bytes());
    ASSERT_EQ(EncodedSize(f), want.size());

    std::vector<uint8_t> roomy(want.size() + 8, kCanary);
    ASSERT_EQ(EncodeTo(f, roomy), want.size());
    EXPECT_EQ(std::vector<uint8_t>(roomy.begin(), roomy.begin() + want.size()), want);
    EXPECT_EQ(std::vector<uint8_t>(roomy.begin() + want.size(), roomy.end()),
              std::vector<uint8_t>(8, kCanary));

    std::vector<uint8_t> exact(want.size());
    ASSERT_EQ(EncodeTo(f, exact), want.size());
    EXPECT_EQ(exact, want);

    std::vector<uint8_t> shortBy1(want.size() - 1, kCanary);
    EXPECT_EQ(EncodeTo(f, shortBy1), 0u);
    EXPECT_EQ(shortBy1, std::vector<uint8_t>(want.size() - 1, kCanary));

    EXPECT_EQ(toVector(EncodeToPool(f).bytes()), want);
  }

  // A payload the length field cannot describe is refused by both forms.
  static const uint8_t byte = 0;
  Frame huge;
  huge.Payload = PayloadBytes::view(std::span<const uint8_t>(&byte, size_t{1} << 32));
  std::vector<uint8_t> out(64, kCanary);
  EXPECT_EQ(EncodeTo(huge, out), 0u);
  EXPECT_EQ(out, std::vector<uint8_t>(64, kCanary));
  EXPECT_TRUE(EncodeToPool(huge).empty());
}

TEST(CodecTest, PooledBufferBoundary) {
  resetBufferPoolForTest();
  ASSERT_EQ(idleBuffersForTest(), kWarmBuffers);

  std::vector<uint8_t> payload(8181, 0x5A);
  Frame f;
  f.Payload = PayloadBytes::view(std::span<const uint8_t>(payload).first(8180));
  {
    auto enc = EncodePooled(&f);
    ASSERT_TRUE(enc.ok());
    EXPECT_TRUE(enc->fromPool());
    EXPECT_EQ(enc->capacity(), kPooledBufferSize);
    EXPECT_EQ(enc->size(), 8192u);
    EXPECT_EQ(idleBuffersForTest(), kWarmBuffers - 1);
  }
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);

  f.Payload = PayloadBytes::view(payload);
  auto big = EncodePooled(&f);
  ASSERT_TRUE(big.ok());
  EXPECT_FALSE(big->fromPool());
  EXPECT_EQ(big->capacity(), 8193u);
  // The pool buffer that was too small is dropped, not returned.
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers - 1);

  // The larger buffer goes back like any other and serves the next frame.
  PutBuffer(std::move(big.value()));
  EXPECT_TRUE(big->empty());
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);
  auto again = EncodePooled(&f);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->fromPool());
  EXPECT_EQ(again->capacity(), 8193u);
  EXPECT_EQ(again->bytes()[12 + 8180], 0x5A);
}

TEST(CodecTest, EncodedFrameMovesOwnership) {
  resetBufferPoolForTest();
  Frame f;
  f.Type = 7;
  auto enc = EncodePooled(&f);
  ASSERT_TRUE(enc.ok());
  EncodedFrame a = std::move(enc.value());
  EncodedFrame b;
  b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), kHeaderSize);
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers - 1);
  b.release();
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);
  b.release();  // a second release does nothing
  PutBuffer(EncodedFrame());
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);
}

TEST(CodecTest, DescribeForLogNeverShowsPayload) {
  std::vector<uint8_t> in = header(3, 0x84, 0, 1, 12);
  for (char c : std::string("token=SECRET")) in.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(describeForLog(in), "type=3 flags=0x84 stream=1 len=12 bytes=24");
  EXPECT_EQ(describeForLog(std::span<const uint8_t>(in).first(5)), "short header (5 bytes)");
}

}  // namespace
}  // namespace kandro::frame
