#include "app/media/audio/opus_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/media/audio/audio_test_support.h"

namespace kandro::media {
namespace {

using testing::fixture;
using testing::readWav;
using testing::snrDb;
using testing::toPcm16;

constexpr int kFrame = 960;

// The spoken sentence as 16-bit 48 kHz mono, cut to whole 20 ms frames.
std::vector<int16_t> speech() {
  const auto wav = readWav(fixture("speech_48k_mono.wav"));
  EXPECT_EQ(wav.format, (AudioFormat{48000, 1}));
  std::vector<int16_t> pcm = toPcm16(wav.samples);
  pcm.resize(pcm.size() / kFrame * kFrame);
  EXPECT_GT(pcm.size(), 100u * kFrame);
  return pcm;
}

struct EncoderSettings {
  int bitrate = 48000;
  int fec = 0;
  int lossPercent = 0;
};

std::vector<std::vector<uint8_t>> encodeAll(const std::vector<int16_t>& pcm, EncoderSettings s,
                                            int* lookahead = nullptr) {
  auto enc = OpusEncoder::create(48000.0, 1);
  EXPECT_NE(enc, nullptr);
  EXPECT_EQ(opus_encoder_ctl_int(enc->handle(), OPUS_SET_BITRATE_REQUEST, s.bitrate), OPUS_OK);
  EXPECT_EQ(opus_encoder_ctl_int(enc->handle(), OPUS_SET_INBAND_FEC_REQUEST, s.fec), OPUS_OK);
  EXPECT_EQ(opus_encoder_ctl_int(enc->handle(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, s.lossPercent),
            OPUS_OK);
  if (lookahead != nullptr) {
    opus_int32 v = 0;
    EXPECT_EQ(opus_encoder_ctl_int(enc->handle(), OPUS_GET_LOOKAHEAD_REQUEST,
                                   reinterpret_cast<intptr_t>(&v)),
              OPUS_OK);
    *lookahead = v;
  }
  std::vector<std::vector<uint8_t>> packets;
  for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
    std::vector<uint8_t> out(4096);
    const int n = opus_encode(enc->handle(), pcm.data() + at, kFrame, out.data(), 4096);
    EXPECT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    packets.push_back(std::move(out));
  }
  return packets;
}

TEST(OpusCodecTest, SpeechSurvivesTheRoundTripAfterAligningByTheLookahead) {
  const std::vector<int16_t> pcm = speech();
  int lookahead = 0;
  const auto packets = encodeAll(pcm, {}, &lookahead);
  EXPECT_GT(lookahead, 0);
  auto dec = OpusDecoder::create(48000.0, 1);
  ASSERT_NE(dec, nullptr);
  std::vector<int16_t> out;
  for (const auto& p : packets) {
    auto frame = dec->decode(std::span<const uint8_t>(p), kFrame);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->size(), static_cast<size_t>(kFrame));
    out.insert(out.end(), frame->begin(), frame->end());
  }
  // The decoder's output runs the lookahead behind the input; SILK's own
  // resampler moves the best match a few samples off it (309 for 312 with
  // Debian's libopus, about 11.7 dB there against 7 dB at 312 exactly and
  // near 0 dB unaligned).
  const size_t n = out.size() - 2 * static_cast<size_t>(lookahead);
  double best = -100;
  int bestOffset = 0;
  for (int offset = lookahead - 8; offset <= lookahead + 8; ++offset) {
    const double snr = snrDb(pcm.data(), out.data() + offset, n);
    if (snr > best) {
      best = snr;
      bestOffset = offset;
    }
  }
  EXPECT_GE(best, 10.0);
  EXPECT_NEAR(bestOffset, lookahead, 4);
  EXPECT_LT(snrDb(pcm.data(), out.data(), n), best - 6.0);
}

TEST(OpusCodecTest, LostPacketIsConcealedAfterADecodedOne) {
  const auto packets = encodeAll(speech(), {});
  auto dec = OpusDecoder::create(48000.0, 1);
  ASSERT_TRUE(dec->decode(std::span<const uint8_t>(packets[10]), kFrame).has_value());
  const auto concealed = dec->decode(std::nullopt, kFrame);
  ASSERT_TRUE(concealed.has_value());
  EXPECT_EQ(concealed->size(), static_cast<size_t>(kFrame));
}

TEST(OpusCodecTest, PacketChecksBeforeLibopus) {
  auto dec = OpusDecoder::create(48000.0, 1);
  const auto packets = encodeAll(speech(), {});
  // A SILK-only 20 ms TOC byte followed by zeros: libopus itself would take it.
  const std::vector<uint8_t> four = {0x08, 0, 0, 0};
  const std::vector<uint8_t> five = {0x08, 0, 0, 0, 0};
  EXPECT_FALSE(dec->isDecodable(four));
  EXPECT_FALSE(dec->decode(std::span<const uint8_t>(four), kFrame).has_value());
  EXPECT_TRUE(dec->isDecodable(five));
  EXPECT_TRUE(dec->decode(std::span<const uint8_t>(five), kFrame).has_value());
  // Code 3 (arbitrary frame count) with no count byte: malformed.
  EXPECT_FALSE(dec->isDecodable(std::vector<uint8_t>{0x0B}));
  EXPECT_FALSE(dec->decode(std::span<const uint8_t>(packets[5]), 0).has_value());
  EXPECT_FALSE(dec->decode(std::nullopt, 0).has_value());
}

TEST(OpusCodecTest, FecRebuildsTheLostFrameOnlyWhenTheEncoderCarriesRedundancy) {
  const std::vector<int16_t> pcm = speech();
  struct Case {
    const char* name;
    EncoderSettings settings;
    bool expectRedundancy;
  };
  const Case cases[] = {
      {"fec off", {24000, 0, 20}, false},
      {"fec on, no loss expected", {24000, 1, 0}, false},
      {"fec on, loss 20%", {24000, 1, 20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packets = encodeAll(pcm, c.settings);
    // Reference: every packet decoded in order.
    auto ref = OpusDecoder::create(48000.0, 1);
    std::vector<std::vector<int16_t>> frames;
    for (const auto& p : packets)
      frames.push_back(*ref->decode(std::span<const uint8_t>(p), kFrame));

    int withRedundancy = 0, resembling = 0;
    auto dec = OpusDecoder::create(48000.0, 1);
    ASSERT_TRUE(dec->decode(std::span<const uint8_t>(packets[0]), kFrame).has_value());
    // Lose every other packet and rebuild it from the one after it.
    for (size_t i = 2; i < packets.size(); i += 2) {
      const int flag = opusPacketHasLbrr(packets[i]);
      ASSERT_GE(flag, 0);
      const auto rebuilt = dec->decodeFEC(packets[i], kFrame);
      EXPECT_EQ(rebuilt.has_value(), flag == 1);
      if (rebuilt) {
        ++withRedundancy;
        EXPECT_EQ(rebuilt->size(), static_cast<size_t>(kFrame));
        if (snrDb(frames[i - 1].data(), rebuilt->data(), kFrame) > 3.0) ++resembling;
      } else {
        ASSERT_TRUE(dec->decode(std::nullopt, kFrame).has_value());
      }
      ASSERT_TRUE(dec->decode(std::span<const uint8_t>(packets[i]), kFrame).has_value());
    }
    const int lost = static_cast<int>((packets.size() - 1) / 2);
    if (c.expectRedundancy) {
      // Speech carries redundancy on most packets; silent stretches do not.
      EXPECT_GT(withRedundancy, lost / 2);
      EXPECT_GT(resembling, withRedundancy / 2);
    } else {
      EXPECT_EQ(withRedundancy, 0);
    }
  }
}

TEST(OpusCodecTest, RedundancyFlagIsNeverReadFromCeltOnlyPackets) {
  // TOC config 31 (CELT-only, 20 ms), code 0, payload bits all set.
  const std::vector<uint8_t> celt = {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(opusPacketHasLbrr(celt), 0);
  auto dec = OpusDecoder::create(48000.0, 1);
  EXPECT_FALSE(dec->decodeFEC(celt, kFrame).has_value());
}

TEST(OpusCodecTest, CreationRefusesRatesLibopusDoesNotTake) {
  EXPECT_EQ(OpusEncoder::create(44100.0, 1), nullptr);
  EXPECT_EQ(OpusDecoder::create(48000.0, 3), nullptr);
  EXPECT_EQ(OpusDecoder::create(std::numeric_limits<double>::infinity(), 1), nullptr);
  auto enc = OpusEncoder::create(48000.9, 1);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(enc->sampleRate(), 48000);
}

}  // namespace
}  // namespace kandro::media
