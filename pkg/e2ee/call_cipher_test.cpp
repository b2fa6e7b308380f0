#include "pkg/e2ee/call_cipher.h"

#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/packet_test_util.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;
using testing::failsWith;

const std::vector<uint8_t> kKey(32, 0x77);
constexpr uint32_t kStream = 0x11223344;

Bytes fromText(const nlohmann::json& j) {
  Bytes b;
  EXPECT_TRUE(b.UnmarshalText(j.get<std::string>()).ok());
  return b;
}

TEST(CallCipher, MatchesIndependentVectors) {
  // Computed by testdata/gen_packet_vectors.py from the key derivation, nonce
  // and additional-data layouts with Python's hmac and AES-GCM.
  const auto v = testing::loadVectors("packet_vectors.json")["call_media"];
  auto cipher = NewCallCipher(fromText(v["key"]), v["stream"].get<uint32_t>());
  ASSERT_TRUE(cipher.ok());
  for (const auto& u : v["units"]) {
    SCOPED_TRACE(u.dump());
    const bool video = u["video"].get<bool>();
    const auto type = u["frame_type"].get<uint16_t>();
    const auto seq = u["seq"].get<uint32_t>();
    const auto pts = u["pts"].get<uint32_t>();
    std::vector<uint8_t> sealed;
    ASSERT_TRUE(cipher->Seal(sealed, video, type, seq, pts, fromText(u["plaintext"])).ok());
    EXPECT_EQ(sealed, fromText(u["sealed"]).vec());
    std::vector<uint8_t> opened;
    ASSERT_TRUE(cipher->Open(opened, video, type, seq, pts, sealed).ok());
    EXPECT_EQ(opened, fromText(u["plaintext"]).vec());
  }
}

TEST(CallCipher, AppendsToTheCallersBuffer) {
  auto cipher = NewCallCipher(kKey, kStream);
  ASSERT_TRUE(cipher.ok());
  EXPECT_EQ(cipher->stream(), kStream);
  const auto unit = bytesOf("an audio frame");
  std::vector<uint8_t> buf{0xAA, 0xBB};
  buf.reserve(2 + unit.size() + 16);
  const uint8_t* before = buf.data();
  ASSERT_TRUE(cipher->Seal(buf, false, kAudioFrameType, 5, 960, unit).ok());
  EXPECT_EQ(buf.data(), before);  // room was left, so nothing moved
  ASSERT_EQ(buf.size(), 2 + unit.size() + 16);
  EXPECT_EQ(buf[0], 0xAA);
  std::vector<uint8_t> out{0x01};
  ASSERT_TRUE(
      cipher->Open(out, false, kAudioFrameType, 5, 960, std::span<const uint8_t>(buf).subspan(2))
          .ok());
  EXPECT_EQ(out.size(), 1 + unit.size());
  EXPECT_TRUE(std::equal(unit.begin(), unit.end(), out.begin() + 1));
}

TEST(CallCipher, EveryBoundValueMustMatch) {
  auto cipher = NewCallCipher(kKey, kStream);
  auto otherStream = NewCallCipher(kKey, kStream + 1);
  auto otherKey = NewCallCipher(std::vector<uint8_t>(32, 0x78), kStream);
  ASSERT_TRUE(cipher.ok() && otherStream.ok() && otherKey.ok());
  const auto frame = bytesOf("a whole video frame");
  std::vector<uint8_t> video;
  ASSERT_TRUE(cipher->Seal(video, true, kVideoFrameType, 100, 3000, frame).ok());
  std::vector<uint8_t> audio;
  ASSERT_TRUE(cipher->Seal(audio, false, kAudioFrameType, 100, 3000, frame).ok());
  EXPECT_NE(audio, video);  // same sequence, separate keys

  auto flipped = video;
  flipped[3] ^= 1;
  struct Case {
    const char* name;
    const CallCipher* cipher;
    bool video;
    uint16_t type;
    uint32_t seq;
    uint32_t pts;
    std::vector<uint8_t> sealed;
  };
  const std::array<Case, 9> cases{{
      {"opened as audio", &*cipher, false, kVideoFrameType, 100, 3000, video},
      {"other frame type", &*cipher, true, kAudioFrameType, 100, 3000, video},
      {"other sequence", &*cipher, true, kVideoFrameType, 101, 3000, video},
      {"other time stamp", &*cipher, true, kVideoFrameType, 100, 3001, video},
      {"other stream", &*otherStream, true, kVideoFrameType, 100, 3000, video},
      {"other call key", &*otherKey, true, kVideoFrameType, 100, 3000, video},
      {"flipped byte", &*cipher, true, kVideoFrameType, 100, 3000, flipped},
      {"truncated", &*cipher, true, kVideoFrameType, 100, 3000, {video.begin(), video.end() - 1}},
      {"shorter than a tag",
       &*cipher,
       true,
       kVideoFrameType,
       100,
       3000,
       {video.begin(), video.begin() + 15}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out{9};
    EXPECT_TRUE(
        failsWith(c.cipher->Open(out, c.video, c.type, c.seq, c.pts, c.sealed), ErrCannotDecrypt));
    EXPECT_EQ(out, std::vector<uint8_t>{9});
  }
}

TEST(CallCipher, RefusesKeysThatAreNot32Bytes) {
  for (size_t n : {0u, 16u, 31u, 33u}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(failsWith(NewCallCipher(std::vector<uint8_t>(n, 1), kStream), ErrMalformed));
  }
}

TEST(CallCipher, RefusesToSealOnceTheSequenceSpaceIsSpent) {
  auto cipher = newCallCipherWithLimit(kKey, kStream, 3);
  ASSERT_TRUE(cipher.ok());
  const auto unit = bytesOf("unit");
  std::vector<uint8_t> sealed;
  for (uint32_t seq : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u}) {
    sealed.clear();
    ASSERT_TRUE(cipher->Seal(sealed, false, kAudioFrameType, seq, 0, unit).ok());
  }
  std::vector<uint8_t> refused{7};
  EXPECT_TRUE(
      failsWith(cipher->Seal(refused, false, kAudioFrameType, 1, 0, unit), ErrCallKeyUsedUp));
  EXPECT_EQ(refused, std::vector<uint8_t>{7});
  // Video counts its own units under its own key; opening is never limited.
  std::vector<uint8_t> video;
  EXPECT_TRUE(cipher->Seal(video, true, kVideoFrameType, 1, 0, unit).ok());
  std::vector<uint8_t> opened;
  EXPECT_TRUE(cipher->Open(opened, false, kAudioFrameType, 0, 0, sealed).ok());
  static_assert(CallCipher::kMaxUnitsPerKey == (uint64_t{1} << 32));
}

}  // namespace
}  // namespace kandro::e2ee
