#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "app/media/video/annexb.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/moving_bars_camera.h"
#include "app/media/video/video_test_support.h"

namespace kandro::media {
namespace {

using testing::readCounter;
using testing::syntheticFrame;

struct EncodedUnit {
  std::vector<uint8_t> bytes;
  bool keyframe = false;
  int64_t ptsUs = 0;
};

// An encoder whose output and log lines are collected.
struct RecordingEncoder {
  explicit RecordingEncoder(const VideoConfig& c) : encoder(c) {
    encoder.onEncodedFrame = [this](std::vector<uint8_t> b, bool key, int64_t pts) {
      std::lock_guard lk(mu);
      units.push_back({std::move(b), key, pts});
    };
    encoder.onLog = [this](const std::string& line) {
      std::lock_guard lk(mu);
      logs.push_back(line);
    };
  }
  void feed(const I420Frame& f, int64_t ptsUs) {
    encoder.encode(std::make_shared<I420Frame>(f), ptsUs);
  }
  std::vector<EncodedUnit> take() {
    encoder.waitIdle();
    std::lock_guard lk(mu);
    return std::exchange(units, {});
  }
  std::vector<std::string> takeLogs() {
    encoder.waitIdle();
    std::lock_guard lk(mu);
    return std::exchange(logs, {});
  }

  std::mutex mu;
  std::vector<EncodedUnit> units;
  std::vector<std::string> logs;
  H264Encoder encoder;
};

struct DecodedPicture {
  std::shared_ptr<const I420Frame> frame;
  uint32_t timestampMs = 0;
};

struct RecordingDecoder {
  RecordingDecoder() { attach(); }
  void attach() {
    decoder.setOnDecodedFrame([this](std::shared_ptr<const I420Frame> f, uint32_t ts) {
      std::lock_guard lk(mu);
      pictures.push_back({std::move(f), ts});
    });
  }
  std::vector<DecodedPicture> take() {
    decoder.waitIdle();
    std::lock_guard lk(mu);
    return std::exchange(pictures, {});
  }
  std::mutex mu;
  std::vector<DecodedPicture> pictures;
  H264Decoder decoder;
};

VideoConfig configOf(int w, int h, int32_t bps = 450000) {
  return VideoConfig{w, h, 20, 30.0, bps};
}

// Encodes `count` synthetic frames (counter = index), keyframes forced before
// the indexes in `keyAt`; every frame yields one unit.
std::vector<EncodedUnit> encodeStream(const VideoConfig& c, int count,
                                      std::initializer_list<int> keyAt = {}) {
  RecordingEncoder rec(c);
  for (int i = 0; i < count; ++i) {
    if (std::find(keyAt.begin(), keyAt.end(), i) != keyAt.end()) rec.encoder.requestKeyframe();
    rec.feed(syntheticFrame(c.width, c.height, static_cast<uint32_t>(i)), i * 50000);
  }
  auto units = rec.take();
  EXPECT_EQ(units.size(), static_cast<size_t>(count));
  return units;
}

std::vector<uint8_t> typesOf(const std::vector<uint8_t>& unit) {
  std::vector<uint8_t> types;
  for (const auto& n : splitAnnexB(unit)) types.push_back(nalType(n));
  return types;
}

bool startsWithFourByteSPSThenPPS(const std::vector<uint8_t>& b) {
  if (b.size() < 5 || b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != 1) return false;
  if ((b[4] & 0x1f) != kNalSPS) return false;
  const auto units = splitAnnexB(b);
  if (units.size() < 2 || nalType(units[1]) != kNalPPS) return false;
  // The SPS is followed by a four-byte start code: it ends in the zero of it.
  return units[0].back() == 0;
}

TEST(AnnexBSplit, UnitsAndStartCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> units;
  };
  const std::array cases{
      Case{"four-byte codes keep the next code's zero",
           {0, 0, 0, 1, 7, 9, 0, 0, 0, 1, 8, 3},
           {{7, 9, 0}, {8, 3}}},
      Case{"three-byte codes", {0, 0, 1, 5, 1, 2, 0, 0, 1, 1, 4}, {{5, 1, 2}, {1, 4}}},
      Case{"empty units left out", {0, 0, 1, 0, 0, 1, 6, 0, 0, 1}, {{6}}},
      Case{"no start code", {9, 9, 9, 0, 0}, {}},
      Case{"bytes before the first code are not a unit", {4, 4, 0, 0, 1, 5}, {{5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> got;
    for (const auto& u : splitAnnexB(c.bytes)) got.emplace_back(u.begin(), u.end());
    EXPECT_EQ(got, c.units);
  }
}

TEST(H264EncoderSettings, ModeIntervalAndLimits) {
  struct Case {
    const char* name;
    VideoConfig config;
    bool lowLatency;
    int64_t intraPeriod;
    DataRateLimits limits;
  };
  const std::array cases{
      Case{"640x480 asks for low latency",
           {640, 480, 20, 30.0, 400000},
           true,
           600,
           {100000, 1.0, 72000, 0.05}},
      Case{"960x540 is a normal capped session",
           {960, 540, 20, 30.0, 400000},
           false,
           600,
           {100000, 1.0, 72000, 0.05}},
      Case{"2.5 s at 15 fps truncates to 2 s",
           {640, 480, 15, 2.5, 400000},
           true,
           30,
           {100000, 1.0, 72000, 1.0 / 15}},
      Case{"a bitrate of 7 allows no bytes",
           {1280, 720, 20, 30.0, 7},
           false,
           600,
           {0, 1.0, 72000, 0.05}},
      Case{"fps 0 gives a one-second frame window",
           {1280, 720, 0, 30.0, 400000},
           false,
           0,
           {100000, 1.0, 72000, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = encoderSessionSettings(c.config);
    EXPECT_EQ(s.lowLatency, c.lowLatency);
    EXPECT_EQ(s.intraPeriod, c.intraPeriod);
    EXPECT_EQ(s.limits.bytesPerWindow, c.limits.bytesPerWindow);
    EXPECT_EQ(s.limits.bytesPerFrame, c.limits.bytesPerFrame);
    EXPECT_DOUBLE_EQ(s.limits.windowSeconds, c.limits.windowSeconds);
    EXPECT_DOUBLE_EQ(s.limits.frameSeconds, c.limits.frameSeconds);
  }
}

TEST(H264Encoder, KeyframesCarryParameterSetsAndFollowRequests) {
  const auto units = encodeStream(configOf(640, 480), 12, {5, 9});
  ASSERT_EQ(units.size(), 12u);
  for (size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE(i);
    const bool wanted = i == 0 || i == 5 || i == 9;
    EXPECT_EQ(units[i].keyframe, wanted);
    EXPECT_EQ(units[i].ptsUs, static_cast<int64_t>(i) * 50000);
    const auto types = typesOf(units[i].bytes);
    if (wanted) {
      EXPECT_TRUE(startsWithFourByteSPSThenPPS(units[i].bytes));
      EXPECT_EQ(types, (std::vector<uint8_t>{kNalSPS, kNalPPS, kNalIdrSlice}));
    } else {
      EXPECT_EQ(types, (std::vector<uint8_t>{kNalSlice}));
    }
  }
}

TEST(H264Encoder, BlackFramesAfterANewSession) {
  const VideoConfig c = configOf(640, 480);
  const I420Frame black = I420Frame::black(640, 480);
  const I420Frame bright = syntheticFrame(640, 480, 1);
  const std::string skipLine = "[H264Encoder] 3 black frames skipped after a new session";
  {
    SCOPED_TRACE("ten black frames dropped, the eleventh encoded whatever it holds");
    RecordingEncoder rec(c);
    for (int i = 0; i < 11; ++i) rec.feed(black, i * 50000);
    const auto units = rec.take();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].ptsUs, 10 * 50000);
    EXPECT_TRUE(units[0].keyframe);
  }
  {
    SCOPED_TRACE("a bright first frame ends the window without a line");
    RecordingEncoder rec(c);
    rec.feed(bright, 0);
    rec.feed(black, 50000);
    EXPECT_EQ(rec.take().size(), 2u);
    for (const auto& l : rec.takeLogs()) EXPECT_EQ(l.find("black frames"), std::string::npos);
  }
  {
    SCOPED_TRACE("three black frames then a bright one; a reconfiguration opens a new window");
    RecordingEncoder rec(c);
    for (int i = 0; i < 3; ++i) rec.feed(black, i);
    rec.feed(bright, 3);
    EXPECT_EQ(rec.take().size(), 1u);
    auto logs = rec.takeLogs();
    EXPECT_NE(std::find(logs.begin(), logs.end(), skipLine), logs.end());
    rec.encoder.reconfigure(configOf(320, 240));
    rec.feed(black, 4);
    rec.feed(bright, 5);
    const auto units = rec.take();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].ptsUs, 5);
    logs = rec.takeLogs();
    EXPECT_EQ(logs.front(), "[H264Encoder] session 320x240, low-latency rate control");
    EXPECT_EQ(logs.back(), "[H264Encoder] 1 black frames skipped after a new session");
  }
}

TEST(H264Encoder, SessionLinesAndFailedCreation) {
  RecordingEncoder rec(configOf(640, 480));
  rec.encoder.reconfigure(configOf(960, 540));
  rec.encoder.reconfigure(configOf(640, 480));
  EXPECT_EQ(rec.takeLogs(),
            (std::vector<std::string>{"[H264Encoder] session 960x540, normal capped rate control",
                                      "[H264Encoder] session 640x480, low-latency rate control"}));

  std::vector<int32_t> errors;
  rec.encoder.onError = [&errors](int32_t s) { errors.push_back(s); };
  rec.encoder.reconfigure(configOf(0, 0));
  EXPECT_FALSE(rec.encoder.hasSession());
  EXPECT_EQ(errors.size(), 1u);
  rec.encoder.setBitrate(123456);  // no session: the config stays
  EXPECT_EQ(rec.encoder.config().initialBitrateBps, 450000);
  rec.feed(syntheticFrame(640, 480, 0), 0);
  EXPECT_TRUE(rec.take().empty());

  rec.encoder.reconfigure(configOf(352, 288));
  rec.encoder.setBitrate(123456);
  EXPECT_EQ(rec.encoder.config().initialBitrateBps, 123456);
  rec.feed(syntheticFrame(640, 480, 0), 0);  // scaled to the session's size
  const auto units = rec.take();
  ASSERT_EQ(units.size(), 1u);
  RecordingDecoder dec;
  dec.decoder.decode(units[0].bytes, true, 0);
  const auto pics = dec.take();
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].frame->width, 352);
  EXPECT_EQ(pics[0].frame->height, 288);
}

TEST(H264Encoder, FramesOfOtherSizesAreEachScaledToTheSession) {
  // One scaling buffer serves the stream, for I420 frames and for frames in
  // the camera's layout alike: each frame must still show its own picture,
  // also when the camera's size or layout changes between frames.
  // The stand-in camera's picture number reads at any size.
  RecordingEncoder rec(configOf(480, 360));
  struct Sent {
    int width, height;
    bool semiPlanar;
  };
  const std::array<Sent, 8> sizes = {{{640, 480, false},
                                      {640, 480, true},
                                      {960, 720, true},
                                      {480, 360, true},
                                      {480, 360, false},
                                      {640, 480, false},
                                      {640, 480, true},
                                      {1280, 720, true}}};
  for (uint32_t i = 0; i < sizes.size(); ++i) {
    I420Frame f = scaleI420(testing::MovingBarsCamera::draw(i), sizes[i].width, sizes[i].height);
    if (sizes[i].semiPlanar) {
      rec.encoder.encode(std::make_shared<testing::SemiPlanarPicture>(f), i * 50000);
    } else {
      rec.feed(f, i * 50000);
    }
  }
  const auto units = rec.take();
  ASSERT_EQ(units.size(), sizes.size());
  RecordingDecoder dec;
  for (uint32_t i = 0; i < units.size(); ++i) {
    dec.decoder.decode(units[i].bytes, units[i].keyframe, i);
  }
  const auto pics = dec.take();
  ASSERT_EQ(pics.size(), sizes.size());
  for (uint32_t i = 0; i < pics.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pics[i].frame->width, 480);
    EXPECT_EQ(pics[i].frame->height, 360);
    EXPECT_EQ(testing::MovingBarsCamera::readCounter(*pics[i].frame), std::optional<uint32_t>(i));
  }
}

std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(H264RoundTrip, SyntheticStreamDecodesCleanlyAndProbes) {
  const VideoConfig c = configOf(640, 480, 450000);
  constexpr int kFrames = 60;
  const auto units = encodeStream(c, kFrames, {25});
  ASSERT_EQ(units.size(), static_cast<size_t>(kFrames));

  RecordingDecoder dec;
  for (int i = 0; i < kFrames; ++i) {
    dec.decoder.decode(units[i].bytes, units[i].keyframe, static_cast<uint32_t>(i * 50));
  }
  const auto pics = dec.take();
  ASSERT_EQ(pics.size(), static_cast<size_t>(kFrames));
  double worst = 99;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pics[i].timestampMs, static_cast<uint32_t>(i * 50));
    ASSERT_EQ(pics[i].frame->width, 640);
    ASSERT_EQ(pics[i].frame->height, 480);
    EXPECT_EQ(readCounter(*pics[i].frame), std::optional<uint32_t>(i));
    const double psnr = testing::lumaPsnr(syntheticFrame(640, 480, i), *pics[i].frame);
    worst = std::min(worst, psnr);
  }
  EXPECT_GE(worst, 30.0);

  const std::string probe = KANDRO_FFPROBE;
  if (probe.empty()) GTEST_SKIP() << "ffprobe is not installed";
  const auto path = std::filesystem::temp_directory_path() /
                    ("kandro_video_" + std::to_string(getpid()) + ".h264");
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& u : units) {
      out.write(reinterpret_cast<const char*>(u.bytes.data()),
                static_cast<std::streamsize>(u.bytes.size()));
    }
  }
  const std::string report =
      runCommand(probe + " -v error -f h264 -show_frames -show_entries frame=key_frame,width " +
                 "-of csv=p=0 " + path.string());
  std::filesystem::remove(path);
  std::istringstream lines(report);
  std::string line;
  std::vector<int> keyframes;
  int count = 0;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    EXPECT_EQ(line.substr(line.find(',') + 1), "640") << line;
    if (line.substr(0, line.find(',')) == "1") keyframes.push_back(count);
    ++count;
  }
  EXPECT_EQ(count, kFrames);
  EXPECT_EQ(keyframes, (std::vector<int>{0, 25}));
}

// The unit rebuilt without the NAL units of one type. The zero each unit
// carries from the next four-byte start code is dropped, so the rebuilt unit
// splits into the same bytes again.
std::vector<uint8_t> withoutType(const std::vector<uint8_t>& unit, uint8_t type) {
  std::vector<uint8_t> out;
  for (auto n : splitAnnexB(unit)) {
    while (!n.empty() && n.back() == 0) n = n.first(n.size() - 1);
    if (nalType(n) != type) appendNal(out, n);
  }
  return out;
}

TEST(H264Decoder, ParameterSetsAndGating) {
  const auto small = encodeStream(configOf(640, 480), 6, {3});
  const auto large = encodeStream(configOf(960, 540, 700000), 2);

  RecordingDecoder dec;
  {
    SCOPED_TRACE("nothing before the first keyframe");
    for (int i = 1; i < 3; ++i) dec.decoder.decode(small[i].bytes, false, i);
    EXPECT_TRUE(dec.take().empty());
    SCOPED_TRACE("parameter sets in a unit not flagged as keyframe change nothing");
    dec.decoder.decode(small[0].bytes, false, 0);
    EXPECT_TRUE(dec.take().empty());
    EXPECT_EQ(dec.decoder.sessionsCreated(), 0u);
  }
  {
    SCOPED_TRACE("a keyframe without PPS changes nothing");
    dec.decoder.decode(withoutType(small[0].bytes, kNalPPS), true, 0);
    EXPECT_TRUE(dec.take().empty());
    EXPECT_EQ(dec.decoder.sessionsCreated(), 0u);
  }
  {
    SCOPED_TRACE("the same parameter sets twice keep one decoder");
    for (int i = 0; i < 6; ++i) dec.decoder.decode(small[i].bytes, small[i].keyframe, i);
    EXPECT_EQ(dec.take().size(), 6u);
    EXPECT_EQ(dec.decoder.sessionsCreated(), 1u);
  }
  {
    SCOPED_TRACE("a unit of SEI and parameter sets only decodes nothing");
    std::vector<uint8_t> seiOnly = withoutType(small[0].bytes, kNalIdrSlice);
    const std::vector<uint8_t> sei = {kNalSEI, 5, 1, 0x80};
    appendNal(seiOnly, sei);
    dec.decoder.decode(seiOnly, true, 7);
    EXPECT_TRUE(dec.take().empty());
    EXPECT_EQ(dec.decoder.sessionsCreated(), 1u);
  }
  {
    SCOPED_TRACE("a larger access unit than 1 MiB is dropped");
    std::vector<uint8_t> big = large[0].bytes;
    big.resize(H264Decoder::kMaxAccessUnitBytes + 1, 0x80);
    dec.decoder.decode(big, true, 8);
    EXPECT_TRUE(dec.take().empty());
    EXPECT_EQ(dec.decoder.sessionsCreated(), 1u);
  }
  {
    SCOPED_TRACE("new parameter sets rebuild the decoder and decoding goes on at the new size");
    dec.decoder.decode(large[0].bytes, true, 10);
    dec.decoder.decode(large[1].bytes, false, 4294967295u);
    const auto pics = dec.take();
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(dec.decoder.sessionsCreated(), 2u);
    EXPECT_EQ(pics[0].frame->width, 960);
    EXPECT_EQ(pics[0].frame->height, 540);
    EXPECT_EQ(readCounter(*pics[1].frame), std::optional<uint32_t>(1));
    EXPECT_EQ(pics[1].timestampMs, 4294967295u);
  }
}

TEST(H264Decoder, AUnitDecodedUnshownKeepsThePicturesPredictedFromIt) {
  const auto units = encodeStream(configOf(640, 480), 10);
  enum class Middle { unshown, leftOut, noListener };
  struct Case {
    const char* name;
    Middle middle;
    std::vector<uint32_t> counters;
  } cases[] = {
      {"units 4 and 5 decoded unshown", Middle::unshown, {0, 1, 2, 3, 6, 7, 8, 9}},
      // Without them the chain is broken: nothing decodes until a keyframe.
      {"units 4 and 5 left out", Middle::leftOut, {0, 1, 2, 3}},
      // Decoded while no one takes the pictures: the later ones still come.
      {"units 4 and 5 decoded with no callback", Middle::noListener, {0, 1, 2, 3, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDecoder dec;
    for (uint32_t i = 0; i < units.size(); ++i) {
      if (i == 4 || i == 5) {
        if (c.middle == Middle::unshown) dec.decoder.decodeUnshown(units[i].bytes, false, i);
        if (c.middle == Middle::noListener) {
          dec.decoder.waitIdle();
          dec.decoder.setOnDecodedFrame(nullptr);
          dec.decoder.decode(units[i].bytes, false, i);
          dec.decoder.waitIdle();
          dec.attach();
        }
        continue;
      }
      dec.decoder.decode(units[i].bytes, units[i].keyframe, i);
    }
    std::vector<uint32_t> counters, timestamps;
    for (const auto& p : dec.take()) {
      counters.push_back(readCounter(*p.frame).value_or(999));
      timestamps.push_back(p.timestampMs);
    }
    EXPECT_EQ(counters, c.counters);
    EXPECT_EQ(timestamps, c.counters);
  }
}

// A view reads the decoder's own planes in place; a copying handler gets a
// tight picture of its own. Both must be the same picture, whatever strides
// the decoder keeps (odd chroma sizes included), and either handler replaces
// the other.
TEST(H264Decoder, PlanesReadInPlaceAreThePictureACopyGets) {
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{480, 270}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto units = encodeStream(configOf(w, h), 5, {3});
    RecordingDecoder copied;
    for (uint32_t i = 0; i < units.size(); ++i) {
      copied.decoder.decode(units[i].bytes, units[i].keyframe, i);
    }
    const auto pictures = copied.take();
    ASSERT_EQ(pictures.size(), units.size());

    std::mutex mu;
    std::vector<std::vector<uint8_t>> read;  // each picture's rows, tight
    std::vector<uint32_t> timestamps;
    H264Decoder decoder;
    std::atomic<int> copies{0};
    decoder.setOnDecodedFrame([&copies](std::shared_ptr<const I420Frame>, uint32_t) { ++copies; });
    decoder.setOnDecodedPlanes([&](const I420Planes& p, uint32_t ts) {
      std::vector<uint8_t> rows;
      EXPECT_EQ(p.width, w);
      EXPECT_EQ(p.height, h);
      EXPECT_GE(p.strideY, p.width);
      EXPECT_GE(p.strideUV, (p.width + 1) / 2);
      for (int r = 0; r < p.height; ++r)
        rows.insert(rows.end(), p.y + r * p.strideY, p.y + r * p.strideY + p.width);
      for (const uint8_t* plane : {p.u, p.v}) {
        for (int r = 0; r < (p.height + 1) / 2; ++r) {
          rows.insert(rows.end(), plane + r * p.strideUV,
                      plane + r * p.strideUV + (p.width + 1) / 2);
        }
      }
      std::lock_guard lk(mu);
      read.push_back(std::move(rows));
      timestamps.push_back(ts);
    });
    for (uint32_t i = 0; i < units.size(); ++i)
      decoder.decode(units[i].bytes, units[i].keyframe, i);
    decoder.waitIdle();
    // The decoder calls the handler under its own lock: the test's lock is
    // not held while the decoder is invalidated.
    decoder.invalidate();
    std::lock_guard lk(mu);
    EXPECT_EQ(copies.load(), 0);
    ASSERT_EQ(read.size(), pictures.size());
    for (size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(timestamps[i], pictures[i].timestampMs);
      EXPECT_EQ(read[i], pictures[i].frame->data);
    }
  }
}

TEST(H264Decoder, NothingAfterInvalidate) {
  const auto units = encodeStream(configOf(640, 480), 4);
  RecordingDecoder dec;
  for (const auto& u : units) dec.decoder.decode(u.bytes, u.keyframe, 1);
  EXPECT_EQ(dec.take().size(), 4u);
  dec.decoder.invalidate();
  for (const auto& u : units) dec.decoder.decode(u.bytes, u.keyframe, 2);
  EXPECT_TRUE(dec.take().empty());

  SCOPED_TRACE("fed again with a callback, it starts over at the next keyframe");
  dec.decoder.invalidate();
  dec.attach();
  dec.decoder.decode(units[1].bytes, false, 3);
  EXPECT_TRUE(dec.take().empty());
  dec.decoder.decode(units[0].bytes, true, 4);
  dec.decoder.decode(units[1].bytes, false, 5);
  const auto pics = dec.take();
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[1].timestampMs, 5u);
}

}  // namespace
}  // namespace kandro::media
