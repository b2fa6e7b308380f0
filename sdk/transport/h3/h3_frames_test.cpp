#include "sdk/transport/h3/h3_frames.h"

#include <array>

#include <gtest/gtest.h>

#include "sdk/transport/h3/h3_qpack.h"

namespace kandro::transport::h3 {
namespace {

TEST(H3Frames, VarintRoundTripsAtEveryLengthBoundary) {
  struct Case {
    const char* name;
    uint64_t value;
    size_t length;
  };
  constexpr std::array<Case, 7> cases{{{"zero", 0, 1},
                                       {"one byte max", 63, 1},
                                       {"two bytes min", 64, 2},
                                       {"two bytes max", 16383, 2},
                                       {"four bytes min", 16384, 4},
                                       {"eight bytes min", uint64_t{1} << 30, 8},
                                       {"largest", (uint64_t{1} << 62) - 1, 8}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    putVarint(out, c.value);
    ASSERT_EQ(out.size(), c.length);
    auto back = getVarint(out);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, c.value);
    EXPECT_EQ(back->second, c.length);
    EXPECT_FALSE(getVarint(std::span<const uint8_t>(out).first(c.length - 1)).has_value());
  }
}

TEST(H3Frames, RfcVarintExamplesDecode) {
  // RFC 9000, appendix A.1.
  const std::vector<uint8_t> eight{0xc2, 0x19, 0x7c, 0x5e, 0xff, 0x14, 0xe8, 0x8c};
  EXPECT_EQ(getVarint(eight)->first, 151288809941952652u);
  const std::vector<uint8_t> four{0x9d, 0x7f, 0x3e, 0x7d};
  EXPECT_EQ(getVarint(four)->first, 494878333u);
  const std::vector<uint8_t> two{0x7b, 0xbd};
  EXPECT_EQ(getVarint(two)->first, 15293u);
}

TEST(H3Frames, SettingsRoundTripAndRejectRepeatsAndTruncation) {
  auto frame = encodeSettings({{kSettingH3Datagram, 1}, {kSettingQpackMaxTableCapacity, 0}});
  FrameReader r;
  std::vector<FrameReader::Frame> out;
  ASSERT_TRUE(r.feed(frame, out).ok());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, kFrameSettings);
  auto s = decodeSettings(out[0].payload);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->at(kSettingH3Datagram), 1u);

  const std::vector<uint8_t> repeated{0x33, 0x01, 0x33, 0x00};
  EXPECT_FALSE(decodeSettings(repeated).ok());
  const std::vector<uint8_t> truncated{0x33};
  EXPECT_FALSE(decodeSettings(truncated).ok());
}

TEST(H3Frames, ReaderSplitsFramesFedOneByteAtATime) {
  std::vector<uint8_t> stream = encodeFrame(kFrameHeaders, std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> body(300, 7);
  auto data = encodeFrame(kFrameData, body);
  stream.insert(stream.end(), data.begin(), data.end());
  auto unknown = encodeFrame(0x21, std::vector<uint8_t>{9});
  stream.insert(stream.end(), unknown.begin(), unknown.end());

  FrameReader r;
  std::vector<FrameReader::Frame> out;
  for (uint8_t b : stream) ASSERT_TRUE(r.feed(std::span<const uint8_t>(&b, 1), out).ok());
  EXPECT_TRUE(r.atBoundary());
  std::vector<uint8_t> gotBody;
  std::vector<uint64_t> others;
  for (auto& f : out) {
    if (f.type == kFrameData) {
      gotBody.insert(gotBody.end(), f.payload.begin(), f.payload.end());
    } else {
      others.push_back(f.type);
    }
  }
  EXPECT_EQ(gotBody, body);
  EXPECT_EQ(others, (std::vector<uint64_t>{kFrameHeaders, 0x21}));
}

TEST(H3Frames, ReaderRefusesOversizedControlFrameAndReportsMidFrameEnd) {
  std::vector<uint8_t> head;
  putVarint(head, kFrameHeaders);
  putVarint(head, kMaxControlFrame + 1);
  FrameReader r;
  std::vector<FrameReader::Frame> out;
  EXPECT_FALSE(r.feed(head, out).ok());

  FrameReader partial;
  auto frame = encodeFrame(kFrameData, std::vector<uint8_t>(10, 1));
  ASSERT_TRUE(partial.feed(std::span<const uint8_t>(frame).first(5), out).ok());
  EXPECT_FALSE(partial.atBoundary());
}

TEST(H3Frames, DatagramPrefixIsTheQuarterStreamId) {
  const std::vector<uint8_t> body{0xAA, 0xBB};
  auto d = encodeDatagram(8, body);
  EXPECT_EQ(d, (std::vector<uint8_t>{0x02, 0xAA, 0xBB}));
  auto back = decodeDatagram(d);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->first, 8);
  EXPECT_EQ(std::vector<uint8_t>(back->second.begin(), back->second.end()), body);
  EXPECT_FALSE(decodeDatagram({}).has_value());
}

TEST(H3Qpack, HeadersSurviveEncodeAndDecode) {
  QpackEncoder enc;
  QpackDecoder dec;
  HeaderList headers{{":method", "GET"},
                     {":path", "/stream"},
                     {"authorization", "Bearer abc"},
                     {"x-custom", std::string(500, 'z')}};
  auto block = enc.encode(0, headers);
  ASSERT_TRUE(block.ok());
  auto back = dec.decode(0, *block);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, headers);
  EXPECT_EQ(findHeader(*back, "authorization"), "Bearer abc");
  // Cut inside the last value: a block that ends between fields is complete
  // as far as QPACK can tell (the HEADERS frame length delimits it).
  EXPECT_FALSE(dec.decode(4, std::span<const uint8_t>(*block).first(block->size() - 1)).ok());
}

}  // namespace
}  // namespace kandro::transport::h3
