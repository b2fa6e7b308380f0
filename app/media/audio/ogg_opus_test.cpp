#include "app/media/audio/ogg_opus_writer.h"

#include <gtest/gtest.h>
#include <opus/opusfile.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::media {
namespace {

namespace fs = std::filesystem;

class OggOpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kandro_ogg_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const char* name) const { return dir_ / name; }

  static Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Writes `sizes` packets (byte i of a packet is its index + i), each of
  // `samples` samples, and returns the file's bytes.
  Bytes write(const std::vector<size_t>& sizes, int64_t samples = 960, int preSkip = 312) {
    auto w = OggOpusWriter::create(path("w.opus"), preSkip, 1);
    EXPECT_TRUE(w.ok()) << w.error().message();
    for (size_t k = 0; k < sizes.size(); ++k) {
      Bytes p(sizes[k]);
      for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(k + i);
      EXPECT_TRUE((*w)->append(p, samples).ok());
    }
    EXPECT_TRUE((*w)->finish().ok());
    return slurp(path("w.opus"));
  }

  fs::path dir_;
};

struct Page {
  uint8_t headerType = 0;
  int64_t granule = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> lacing;
  size_t offset = 0;
  size_t size = 0;
};

std::vector<Page> pages(const Bytes& b) {
  std::vector<Page> out;
  size_t p = 0;
  while (p + 27 <= b.size()) {
    Page pg;
    pg.offset = p;
    pg.headerType = b[p + 5];
    for (int i = 0; i < 8; ++i) pg.granule |= static_cast<int64_t>(b[p + 6 + i]) << (8 * i);
    for (int i = 0; i < 4; ++i) pg.sequence |= static_cast<uint32_t>(b[p + 18 + i]) << (8 * i);
    const size_t n = b[p + 26];
    pg.lacing.assign(b.begin() + static_cast<std::ptrdiff_t>(p + 27),
                     b.begin() + static_cast<std::ptrdiff_t>(p + 27 + n));
    size_t data = 0;
    for (uint8_t v : pg.lacing) data += v;
    pg.size = 27 + n + data;
    out.push_back(pg);
    p += pg.size;
  }
  return out;
}

TEST_F(OggOpusTest, PageLayoutFollowsTheAppendedPackets) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    std::vector<size_t> packetsPerAudioPage;  // the last entry is the end page
  };
  const std::vector<Case> cases = {
      {"empty recording", {}, {0}},
      {"49 packets stay pending", std::vector<size_t>(49, 10), {49}},
      {"the 50th packet flushes", std::vector<size_t>(50, 10), {50, 0}},
      {"4000 bytes flush early", std::vector<size_t>(4, 1000), {4, 0}},
      {"one 4000-byte packet alone", {4000, 10}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = write(c.sizes);
    const auto pg = pages(file);
    ASSERT_EQ(pg.size(), 2 + c.packetsPerAudioPage.size());
    EXPECT_EQ(pg[0].size, 47u);
    EXPECT_EQ(pg[0].headerType, 0x02);
    EXPECT_EQ(pg[1].size, 50u);
    EXPECT_EQ(pg[1].headerType, 0x00);
    EXPECT_EQ(pg[0].granule, 0);
    EXPECT_EQ(pg[1].granule, 0);
    int64_t packets = 0;
    for (size_t i = 2; i < pg.size(); ++i) {
      const bool last = i + 1 == pg.size();
      EXPECT_EQ(pg[i].headerType, last ? 0x04 : 0x00);
      EXPECT_EQ(pg[i].sequence, i);
      packets += static_cast<int64_t>(c.packetsPerAudioPage[i - 2]);
      EXPECT_EQ(std::count_if(pg[i].lacing.begin(), pg[i].lacing.end(),
                              [](uint8_t v) { return v < 255; }),
                static_cast<std::ptrdiff_t>(c.packetsPerAudioPage[i - 2]));
      EXPECT_EQ(pg[i].granule, packets * 960);
    }
    // Every page's checksum, recomputed over the page with the field zeroed.
    for (const Page& p : pg) {
      Bytes copy(file.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 file.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
      const uint32_t stored =
          copy[22] | copy[23] << 8 | copy[24] << 16 | static_cast<uint32_t>(copy[25]) << 24;
      std::fill(copy.begin() + 22, copy.begin() + 26, 0);
      EXPECT_EQ(OggOpusWriter::crc(copy), stored);
    }
  }
  const Bytes file = write({});
  EXPECT_EQ(file[47 + 28 + 8], 6);  // vendor string length
}

TEST_F(OggOpusTest, LacingEndsEveryPacketWithAValueBelow255) {
  const std::vector<std::pair<size_t, std::vector<uint8_t>>> cases = {
      {0, {0}}, {254, {254}}, {255, {255, 0}}, {510, {255, 255, 0}}, {600, {255, 255, 90}}};
  for (const auto& [size, lacing] : cases) {
    SCOPED_TRACE(size);
    const auto pg = pages(write({size}));
    ASSERT_EQ(pg.size(), 3u);
    EXPECT_EQ(pg[2].lacing, lacing);
  }
}

TEST(OggCrcTest, MatchesTheOggChecksumOfAKnownPage) {
  // The CRC-32/MPEG-2 polynomial without its initial value and final XOR:
  // the standard check value of "123456789" for that variant.
  const std::string check = "123456789";
  EXPECT_EQ(OggOpusWriter::crc(std::span(reinterpret_cast<const uint8_t*>(check.data()), 9)),
            0x89A1897Fu);
}

TEST_F(OggOpusTest, ReaderReturnsWhatTheWriterWrote) {
  std::vector<size_t> sizes;
  for (size_t i = 0; i < 130; ++i) sizes.push_back((i * 37) % 700);
  const Bytes file = write(sizes, 960, 312);
  const auto read = OggOpusWriter::readPackets(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->preSkip, 312);
  EXPECT_EQ(read->lastGranule, 130 * 960);
  ASSERT_EQ(read->packets.size(), sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) {
    ASSERT_EQ(read->packets[k].size(), sizes[k]);
    for (size_t i = 0; i < sizes[k]; ++i) ASSERT_EQ(read->packets[k][i], (k + i) & 0xFF);
  }
}

TEST_F(OggOpusTest, ReaderRefusesMalformedFiles) {
  const Bytes good = write(std::vector<size_t>(60, 20));
  const auto pg = pages(good);
  ASSERT_EQ(pg.size(), 4u);
  const Page& audio = pg[2];

  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  auto damaged = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0xFF;
    return b;
  };
  Bytes shortHead = good;
  // Page 0 with a 17-byte first packet: lacing value and page size shrink.
  shortHead[27] = 17;
  shortHead.erase(shortHead.begin() + 27 + 1 + 17, shortHead.begin() + 47);
  Bytes wrongHead = damaged(28 + 4);  // "OpusHead" → "Opus?ead"
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<size_t> packets;  // nothing: no result
  };
  const std::vector<Case> cases = {
      {"damaged capture pattern, first page", damaged(0), std::nullopt},
      {"damaged capture pattern, audio page", damaged(audio.offset + 1), std::nullopt},
      {"cut inside a segment table", cut(audio.offset + 27 + 10), std::nullopt},
      {"cut inside page data", cut(audio.offset + audio.size - 5), std::nullopt},
      {"under 27 bytes of the last page", cut(pg[3].offset + 20), 50},
      {"three stray bytes after the last page",
       [&] {
         Bytes b = good;
         b.insert(b.end(), {1, 2, 3});
         return b;
       }(),
       60},
      {"first packet shorter than 19 bytes", shortHead, std::nullopt},
      {"first packet not OpusHead", wrongHead, std::nullopt},
      {"header pages only, one packet", cut(47), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = OggOpusWriter::readPackets(c.bytes);
    ASSERT_EQ(read.has_value(), c.packets.has_value());
    if (read) {
      EXPECT_EQ(read->packets.size(), *c.packets);
    }
  }
}

TEST_F(OggOpusTest, ReaderRefusesInputsAboveItsCap) {
  Bytes big = write({10});
  big.resize(OggOpusWriter::kMaxReadBytes + 1, 0);
  EXPECT_FALSE(OggOpusWriter::readPackets(big).has_value());
}

TEST_F(OggOpusTest, WriterRefusesBadArgumentsAndUnwritablePaths) {
  EXPECT_FALSE(OggOpusWriter::create(path("a.opus"), 70000, 1).ok());
  EXPECT_FALSE(OggOpusWriter::create(path("a.opus"), 312, 256).ok());
  EXPECT_FALSE(OggOpusWriter::create(dir_ / "missing" / "a.opus", 312, 1).ok());
  auto w = OggOpusWriter::create(path("a.opus"), 312, 1);
  ASSERT_TRUE(w.ok());
  EXPECT_FALSE((*w)->append(Bytes(OggOpusWriter::kMaxPacketBytes + 1), 960).ok());
  EXPECT_EQ((*w)->samplesWritten(), 0);
  EXPECT_NE((*w)->serial(), 0u);
}

// Holds the process's file size limit at `bytes` (page writes past it fail
// with EFBIG instead of raising SIGXFSZ) until it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(OggOpusTest, FailedPageWritesKeepPacketsPendingForTheNextPage) {
  EXPECT_FALSE(OggOpusWriter::create("/dev/full", 312, 1).ok());

  auto w = OggOpusWriter::create(path("retry.opus"), 312, 1);
  ASSERT_TRUE(w.ok());
  {
    const FileSizeLimit limit(47 + 50);  // the header pages and nothing more
    for (int i = 0; i < 49; ++i) ASSERT_TRUE((*w)->append(Bytes(3, 7), 960).ok());
    EXPECT_FALSE((*w)->append(Bytes(3, 7), 960).ok());  // the 50th: its page fails
    // Pending packets pile up past what one page's 255 lacing values hold.
    for (int i = 0; i < 250; ++i) EXPECT_FALSE((*w)->append(Bytes(3, 7), 960).ok());
    EXPECT_FALSE((*w)->finish().ok());
  }
  EXPECT_EQ((*w)->samplesWritten(), 300 * 960);
  ASSERT_TRUE((*w)->append(Bytes(3, 7), 960).ok());
  ASSERT_TRUE((*w)->finish().ok());

  const Bytes file = slurp(path("retry.opus"));
  const auto pg = pages(file);
  ASSERT_EQ(pg.size(), 5u);  // two headers, 255 + 46 packets, the empty end page
  EXPECT_EQ(pg[2].lacing.size(), 255u);
  EXPECT_EQ(pg[2].granule, 255 * 960);
  EXPECT_EQ(pg[3].lacing.size(), 46u);
  EXPECT_EQ(pg[3].granule, 301 * 960);
  EXPECT_EQ(pg[4].headerType, 0x04);
  EXPECT_EQ(pg[4].lacing.size(), 0u);
  for (size_t i = 0; i < pg.size(); ++i) EXPECT_EQ(pg[i].sequence, i);
  const auto read = OggOpusWriter::readPackets(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->packets.size(), 301u);
}

TEST_F(OggOpusTest, VoiceFilePassesOpusinfoAndDecodesWithLibopusfile) {
  const auto wav = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  const std::vector<int16_t> pcm = testing::toPcm16(wav.samples);
  const auto recorded = static_cast<int64_t>(pcm.size());
  auto enc = OpusEncoder::create(48000.0, 1);
  ASSERT_NE(enc, nullptr);
  opus_int32 preSkip = 0;
  ASSERT_EQ(opus_encoder_ctl_int(enc->handle(), OPUS_GET_LOOKAHEAD_REQUEST,
                                 reinterpret_cast<intptr_t>(&preSkip)),
            OPUS_OK);
  auto w = OggOpusWriter::create(path("voice.opus"), preSkip, 1);
  ASSERT_TRUE(w.ok());
  // The packets cover the pre-skip and the recording, padded with silence;
  // the last one counts only what makes the final granule pre-skip +
  // recorded samples.
  const int64_t total = preSkip + recorded;
  const int64_t packets = (total + 959) / 960;
  std::vector<int16_t> frame(960);
  for (int64_t k = 0; k < packets; ++k) {
    std::fill(frame.begin(), frame.end(), 0);
    const int64_t from = k * 960;
    for (int64_t i = 0; i < 960 && from + i < recorded; ++i) frame[i] = pcm[from + i];
    Bytes out(4096);
    const int len = opus_encode(enc->handle(), frame.data(), 960, out.data(), 4096);
    ASSERT_GT(len, 0);
    out.resize(static_cast<size_t>(len));
    const int64_t samples = k + 1 < packets ? 960 : total - 960 * (packets - 1);
    ASSERT_TRUE((*w)->append(out, samples).ok());
  }
  ASSERT_TRUE((*w)->finish().ok());
  EXPECT_EQ((*w)->samplesWritten(), total);

  const std::string command =
      std::string(KANDRO_OPUSINFO) + " " + path("voice.opus").string() + " 2>&1";
  FILE* info = ::popen(command.c_str(), "r");
  ASSERT_NE(info, nullptr);
  std::string output;
  std::array<char, 512> chunk{};
  while (size_t n = std::fread(chunk.data(), 1, chunk.size(), info)) output.append(chunk.data(), n);
  EXPECT_EQ(::pclose(info), 0) << output;
  EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

  int err = 0;
  OggOpusFile* of = op_open_file(path("voice.opus").c_str(), &err);
  ASSERT_NE(of, nullptr) << err;
  EXPECT_EQ(op_pcm_total(of, -1), recorded);
  int64_t decoded = 0;
  std::vector<opus_int16> buf(5760);
  for (;;) {
    const int n = op_read(of, buf.data(), static_cast<int>(buf.size()), nullptr);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    decoded += n;
  }
  op_free(of);
  EXPECT_EQ(decoded, recorded);

  const auto read = OggOpusWriter::readPackets(slurp(path("voice.opus")));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->preSkip, preSkip);
  EXPECT_EQ(read->lastGranule, total);
  EXPECT_EQ(static_cast<int64_t>(read->packets.size()), packets);
}

}  // namespace
}  // namespace kandro::media
