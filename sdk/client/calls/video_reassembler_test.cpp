// Video reassembly: frames joined in index order whatever the arrival order,
// repeats and late copies, what a frame still lacks, the bound on frames in
// progress (the one begun first goes), and the reset.
#include "sdk/client/calls/video_reassembler.h"

#include <gtest/gtest.h>

namespace kandro::client {
namespace {

std::vector<uint8_t> part(uint8_t v, size_t n = 3) { return std::vector<uint8_t>(n, v); }
uint8_t ext(uint8_t index, bool last, bool key = false) {
  return static_cast<uint8_t>(index << 2 | (last ? 0x02 : 0) | (key ? 0x01 : 0));
}

VideoReassembler make(size_t max = 16) {
  return VideoReassembler(std::make_shared<logger::SilentLogger>(), max);
}

TEST(VideoReassembler, JoinsFramesInIndexOrder) {
  struct Step {
    uint8_t index;
    bool last;
    uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint8_t> want;  // empty: still incomplete after the steps
  };
  const std::vector<Case> cases = {
      {"one fragment", {{0, true, 7}}, part(7)},
      {"last first, then 0, then 1",
       {{2, true, 3}, {0, false, 1}, {1, false, 2}},
       [] {
         auto w = part(1);
         for (uint8_t v : {2, 3}) w.insert(w.end(), 3, v);
         return w;
       }()},
      {"repeat replaces the bytes",
       {{0, false, 1}, {0, false, 9}, {1, true, 2}},
       [] {
         auto w = part(9);
         w.insert(w.end(), 3, 2);
         return w;
       }()},
      {"a gap keeps it open", {{0, false, 1}, {2, true, 3}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = make();
    std::optional<VideoReassembler::Frame> got;
    for (const auto& s : c.steps) got = r.AddFragment(5, 1, ext(s.index, s.last), part(s.value));
    if (c.want.empty()) {
      EXPECT_FALSE(got);
      EXPECT_EQ(r.inProgress(), 1u);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->bytes, c.want);
      EXPECT_EQ(r.inProgress(), 0u);
    }
  }
}

TEST(VideoReassembler, KeyframeFlagAndLateCopy) {
  auto r = make();
  auto got = r.AddFragment(5, 1, 0x03, part(4));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->keyframe);
  EXPECT_EQ(r.inProgress(), 0u);
  // A late copy of a completed one-fragment frame is a whole frame again.
  EXPECT_TRUE(r.AddFragment(5, 1, 0x03, part(4)));
  // A late copy of a fragment of a completed larger frame opens a new entry.
  ASSERT_FALSE(r.AddFragment(5, 2, ext(0, false), part(1)));
  ASSERT_TRUE(r.AddFragment(5, 2, ext(1, true), part(2)));
  EXPECT_FALSE(r.AddFragment(5, 2, ext(0, false), part(1)));
  EXPECT_EQ(r.inProgress(), 1u);
}

TEST(VideoReassembler, MissingReportsWhatAFrameLacks) {
  using M = VideoReassembler::Missing;
  auto r = make();
  EXPECT_EQ(r.missing(5, 1), (M{0, 0, true}));
  for (uint8_t i : {0, 1, 3}) (void)r.AddFragment(5, 1, ext(i, false), part(i));
  EXPECT_EQ(r.missing(5, 1), (M{uint64_t{1} << 2, 4, false}));
  for (uint8_t i : {0, 1, 3}) (void)r.AddFragment(5, 2, ext(i, false), part(i));
  (void)r.AddFragment(5, 2, ext(5, true), part(5));
  EXPECT_EQ(r.missing(5, 2), (M{uint64_t{1} << 2 | uint64_t{1} << 4, 0, false}));
  r.Reset();
  EXPECT_EQ(r.missing(5, 1), (M{0, 0, true}));
  EXPECT_EQ(r.missing(5, 2), (M{0, 0, true}));
}

// The rule: the frame begun first is evicted, not the one of the
// lowest stream id, so the newest frame of a low-numbered stream survives.
TEST(VideoReassembler, AFullReassemblerEvictsTheFrameBegunFirst) {
  auto r = make(3);
  (void)r.AddFragment(900, 1, ext(0, false), part(1));  // begun first
  (void)r.AddFragment(900, 2, ext(0, false), part(1));
  (void)r.AddFragment(7, 50, ext(0, false), part(1));  // lowest stream id, newest
  (void)r.AddFragment(8, 1, ext(0, false), part(1));   // a fourth frame: one must go
  EXPECT_EQ(r.inProgress(), 3u);
  EXPECT_TRUE(r.missing(900, 1).whole);
  EXPECT_FALSE(r.missing(7, 50).whole);
  EXPECT_FALSE(r.missing(900, 2).whole);
  EXPECT_FALSE(r.missing(8, 1).whole);
}

}  // namespace
}  // namespace kandro::client
