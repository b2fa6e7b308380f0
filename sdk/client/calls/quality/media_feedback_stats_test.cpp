// The receiving side's feedback statistics on a manual clock: audio counted
// from one above the last report's highest unit, video fragments of complete,
// open and missing frames, a jump in frame numbers, late fragments, the
// standing delay and its plateau, the report intervals, the early report on
// a new verdict, a change of stream, and the reports that video takes when no
// audio comes.
#include "sdk/client/calls/quality/media_feedback_stats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/client/calls/quality/media_feedback_reporter.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kStream = 0x5A5A0001;

uint8_t ext(uint8_t index, bool last) {
  return static_cast<uint8_t>(index << 2 | (last ? 0x02 : 0));
}

// A detector whose verdict the test sets.
class ScriptedTrend final : public DelayTrendInput {
 public:
  explicit ScriptedTrend(LinkUsage* verdict) : verdict_(verdict) {}
  LinkUsage packet(uint32_t, double) override { return *verdict_; }
  void reset() override {}

 private:
  LinkUsage* verdict_;
};

class FeedbackStats : public ::testing::Test {
 protected:
  concurrency::TimePoint at(int ms) const { return t0 + std::chrono::milliseconds(ms); }
  void audioAt(int ms, uint32_t seq) {
    stats.noteAudio(kStream, seq, 1000 + seq * 20, at(ms), unixAt(ms));
  }
  int64_t unixAt(int ms) const {
    return int64_t{1'700'000'000'000} * 1'000'000 + int64_t{ms} * 1'000'000;
  }

  const concurrency::TimePoint t0 = concurrency::TimePoint() + 1h;
  MediaFeedbackStats stats;
};

TEST_F(FeedbackStats, AudioIsCountedFromOneAboveTheLastReportsHighest) {
  // Units 1 to 50 with 10 to 14 lost: 45 arrive, the first 1, the highest 50.
  int ms = 0;
  for (uint32_t seq = 1; seq <= 50; ++seq, ms += 20) {
    if (seq >= 10 && seq < 15) continue;
    audioAt(ms, seq);
  }
  auto first = stats.take(at(ms), {10, 2});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->report.Kind, "report");
  EXPECT_EQ(first->stream, kStream);
  EXPECT_EQ(first->report.AudioReceived, 45u);
  EXPECT_EQ(first->report.AudioExpected, 50u);
  EXPECT_EQ(first->report.VideoReceived, 10u);
  EXPECT_EQ(first->report.VideoLost, 2u);

  // 51 lost, 52 to 100 arrive: expected from 51, not from the first arrival.
  for (uint32_t seq = 52; seq <= 100; ++seq, ms += 20) audioAt(ms, seq);
  ms += 100;  // a report after 1 s of audio alone
  auto second = stats.take(at(ms), {25, 3});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->report.AudioReceived, 49u);
  EXPECT_EQ(second->report.AudioExpected, 50u);
  EXPECT_EQ(second->report.VideoReceived, 15u);
  EXPECT_EQ(second->report.VideoLost, 1u);

  // Only a unit already counted: received 1, none expected beyond.
  audioAt(ms + 500, 99);
  auto third = stats.take(at(ms + 1000), {25, 3});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->report.AudioReceived, 1u);
  EXPECT_EQ(third->report.AudioExpected, 0u);
}

TEST_F(FeedbackStats, VideoFragmentsOfCompleteOpenAndMissingFrames) {
  struct Frag {
    int ms;
    uint32_t seq;
    uint8_t index;
    bool last;
    size_t bytes = 1000;
  };
  struct Take {
    int ms;
    uint32_t packets, expected, bytes;
  };
  struct Case {
    const char* name;
    std::vector<Frag> frags;
    std::vector<Take> takes;
  };
  auto whole = [](int ms, uint32_t seq, uint8_t n) {
    std::vector<Frag> out;
    for (uint8_t i = 0; i < n; ++i) out.push_back({ms, seq, i, i + 1 == n});
    return out;
  };
  auto join = [](std::vector<std::vector<Frag>> parts) {
    std::vector<Frag> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<Case> cases = {
      {"a frame of 3 closes when its last fragment comes", whole(0, 1, 3), {{50, 3, 3, 3000}}},
      {"without its last fragment it waits 250 ms, then counts the average",
       join({whole(0, 1, 3), {{10, 2, 0, false}, {10, 2, 1, false}}}),
       {{200, 3, 3, 5000}, {2200, 2, 3, 0}}},
      {"more fragments than the average count as they came",
       join({whole(0, 1, 3),
             {{10, 2, 0, false}, {10, 2, 1, false}, {10, 2, 2, false}, {10, 2, 3, false}}}),
       {{2000, 7, 7, 7000}}},
      // Average 3, then 2.875 after frame 9, 2.89 after frame 11: frame 10
      // expects 2 and carries 0.89, so frame 12 expects 3.
      {"a frame that never came counts the average, its fraction carried",
       join({whole(0, 8, 3), whole(20, 9, 2), whole(60, 11, 3), whole(2200, 13, 3)}),
       {{100, 8, 8, 8000}, {2100, 0, 2, 0}, {4200, 3, 6, 3000}}},
      {"a jump of more than 32 frames restarts without counting",
       join({whole(0, 99, 3), {{10, 100, 0, false}}, whole(20, 140, 3)}),
       {{2000, 6, 6, 7000}}},
      {"a late fragment adds bytes only",
       join({whole(0, 1, 3), {{2010, 1, 1, false, 500}}}),
       {{2000, 3, 3, 3000}, {4010, 0, 0, 500}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaFeedbackStats s;
    size_t next = 0;
    for (const auto& t : c.takes) {
      for (; next < c.frags.size() && c.frags[next].ms <= t.ms; ++next) {
        const Frag& f = c.frags[next];
        s.noteVideoFragment(kStream, f.seq, ext(f.index, f.last), f.bytes, at(f.ms));
      }
      SCOPED_TRACE(t.ms);
      auto r = s.take(at(t.ms), {});
      ASSERT_TRUE(r);
      EXPECT_EQ(r->report.VideoPackets, t.packets);
      EXPECT_EQ(r->report.VideoPacketsExpected, t.expected);
      EXPECT_EQ(r->report.VideoBytes, t.bytes);
      EXPECT_EQ(r->report.AudioExpected, 0u);
    }
    EXPECT_EQ(next, c.frags.size());
  }
}

TEST_F(FeedbackStats, TheTotalsSumTheReports) {
  for (uint8_t i = 0; i < 3; ++i) stats.noteVideoFragment(kStream, 1, ext(i, i == 2), 100, at(0));
  stats.noteVideoFragment(kStream, 2, ext(0, false), 100, at(0));
  ASSERT_TRUE(stats.take(at(60), {}));
  ASSERT_TRUE(stats.take(at(2060), {}));
  const FeedbackTotals t = stats.totals();
  EXPECT_EQ(t.packetsTotal, 4u);
  EXPECT_EQ(t.packetsExpectedTotal, 6u);
}

// Audio every 20 ms through the reporter; answers the reports taken.
struct AudioRun {
  concurrency::ManualClock clock;
  MediaFeedbackReporter reporter{nullptr, nullptr};
  uint32_t seq = 0;
  concurrency::Duration extraDelay{};  // added to the transit from now on

  std::vector<std::pair<concurrency::TimePoint, frame::MediaFeedback>> run(
      concurrency::Duration length, concurrency::Duration every = 20ms) {
    std::vector<std::pair<concurrency::TimePoint, frame::MediaFeedback>> out;
    const auto end = clock.now() + length;
    while (clock.now() < end) {
      ++seq;
      const uint32_t pts = 5000 + seq * static_cast<uint32_t>(every / 1ms);
      const int64_t unix = clock.unixNanos() + extraDelay.count();
      if (auto r = reporter.onAudio(kStream, seq, pts, clock.now(), unix)) {
        out.emplace_back(clock.now(), r->report);
      }
      clock.advance(every);
    }
    return out;
  }
};

TEST(FeedbackIntervals, AudioAloneReportsEverySecondThenEveryTwo) {
  AudioRun a;
  const auto reports = a.run(15s);
  std::vector<uint32_t> intervals;
  for (const auto& [when, r] : reports) {
    intervals.push_back(r.IntervalMs);
    EXPECT_EQ(r.DelayOverMs, 0);
    EXPECT_EQ(r.Usage, 0);
  }
  std::vector<uint32_t> want{60};
  want.insert(want.end(), 10, 1000);
  want.insert(want.end(), 2, 2000);
  EXPECT_EQ(intervals, want);
}

TEST(FeedbackIntervals, VideoRateShortensTheInterval) {
  MediaFeedbackStats s;
  const auto t0 = concurrency::TimePoint() + 1h;
  // 1 Mbit/s of video: 6,250 bytes per 50 ms.
  s.noteVideoFragment(kStream, 1, ext(0, true), 6250, t0);
  ASSERT_TRUE(s.take(t0 + 50ms, {}));
  s.noteVideoFragment(kStream, 2, ext(0, true), 10, t0 + 60ms);
  EXPECT_FALSE(s.take(t0 + 99ms, {}));
  EXPECT_TRUE(s.take(t0 + 100ms, {})) << "the 50 ms minimum";
  // 10 bytes in 50 ms is almost nothing beyond audio's 1 s.
  EXPECT_FALSE(s.take(t0 + 1000ms, {}));
}

TEST(FeedbackIntervals, ANewVerdictBringsTheReportForward) {
  LinkUsage verdict = LinkUsage::Normal;
  MediaFeedbackReporter reporter(std::make_unique<ScriptedTrend>(&verdict), nullptr);
  concurrency::ManualClock clock;
  uint32_t seq = 0;
  auto unit = [&] {
    ++seq;
    auto r = reporter.onAudio(kStream, seq, seq * 10, clock.now(), clock.unixNanos());
    clock.advance(10ms);
    return r;
  };
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(unit());
  auto first = unit();  // 50 ms
  ASSERT_TRUE(first);
  EXPECT_EQ(first->report.Usage, 0);

  verdict = LinkUsage::Overuse;
  EXPECT_FALSE(unit()) << "10 ms after the last report is too soon";
  auto early = unit();
  ASSERT_TRUE(early);
  EXPECT_EQ(early->report.IntervalMs, 20u);
  EXPECT_EQ(early->report.Usage, 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(unit()) << "the verdict was told";

  verdict = LinkUsage::Normal;
  auto back = unit();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->report.Usage, 0);
}

TEST(FeedbackStandingDelay, AStandingRiseBecomesTheNewRestAfterFiveSeconds) {
  AudioRun a;
  auto reports = a.run(3s);
  a.extraDelay = 300ms;
  const auto rise = a.clock.now();
  auto later = a.run(15s);
  reports.insert(reports.end(), later.begin(), later.end());

  std::optional<concurrency::TimePoint> plateau;
  int high = 0, settled = 0;
  for (const auto& [when, r] : reports) {
    if (when < rise) {
      EXPECT_EQ(r.DelayOverMs, 0);
      continue;
    }
    if (!plateau && r.DelayOverMs > 250) plateau = when;
    if (!plateau) continue;
    if (when - *plateau < 5s) {
      EXPECT_NEAR(r.DelayOverMs, 300, 20);
      ++high;
    } else {
      EXPECT_NEAR(r.DelayOverMs, 0, 20);
      ++settled;
    }
  }
  ASSERT_TRUE(plateau);
  EXPECT_LE(*plateau - rise, 1500ms);
  EXPECT_GE(high, 4);
  EXPECT_GE(settled, 3);
  EXPECT_FALSE(a.reporter.stats().congested());
  const FeedbackTotals t = a.reporter.stats().totals();
  EXPECT_NEAR(t.delayOverPeak, 300, 20);
  EXPECT_NEAR(t.delayOverLast, 0, 20);
}

TEST(FeedbackStandingDelay, CongestedFollowsTheLastReport) {
  AudioRun a;
  a.run(2s);
  a.extraDelay = 400ms;
  a.run(2500ms);
  EXPECT_TRUE(a.reporter.stats().congested());
  a.reporter.stats().reset();
  EXPECT_FALSE(a.reporter.stats().congested());
}

TEST_F(FeedbackStats, MediaOfAnotherStreamRestartsEverything) {
  for (uint32_t seq = 1; seq <= 10; ++seq) audioAt(static_cast<int>(seq) * 20, seq);
  stats.noteVideoFragment(kStream, 7, ext(0, true), 100, at(100));
  stats.noteAudio(kStream + 1, 500, 9000, at(300), unixAt(300));
  auto r = stats.take(at(400), {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stream, kStream + 1);
  EXPECT_EQ(r->report.IntervalMs, 100u);
  EXPECT_EQ(r->report.AudioReceived, 1u);
  EXPECT_EQ(r->report.AudioExpected, 1u);
  EXPECT_EQ(r->report.VideoBytes, 0u);
  EXPECT_EQ(r->report.VideoPacketsExpected, 0u);

  stats.reset();
  EXPECT_FALSE(stats.take(at(5000), {})) << "nothing received since the restart";
}

// Video every 33 ms, with or without audio every 20 ms, through the
// reporter; counts which arrivals took reports.
struct MixedRun {
  concurrency::ManualClock clock;
  MediaFeedbackReporter reporter{nullptr, [] { return VideoFrameCounts{3, 1}; }};
  uint32_t audioSeq = 0, videoSeq = 0;
  std::vector<concurrency::TimePoint> byAudio, byVideo;
  std::vector<frame::MediaFeedback> videoReports;
  std::optional<concurrency::TimePoint> lastAudio;

  void run(concurrency::Duration length, bool audio) {
    const auto end = clock.now() + length;
    auto nextAudio = clock.now(), nextVideo = clock.now();
    while (clock.now() < end) {
      if (audio && clock.now() >= nextAudio) {
        ++audioSeq;
        lastAudio = clock.now();
        if (reporter.onAudio(kStream, audioSeq, audioSeq * 20, clock.now(), clock.unixNanos())) {
          byAudio.push_back(clock.now());
        }
        nextAudio += 20ms;
      }
      if (clock.now() >= nextVideo) {
        ++videoSeq;
        if (auto r = reporter.onVideoFragment(kStream, videoSeq, ext(0, true), 1000, clock.now())) {
          byVideo.push_back(clock.now());
          videoReports.push_back(r->report);
        }
        nextVideo += 33ms;
      }
      clock.advance(1ms);
    }
  }
};

TEST(FeedbackWithoutAudio, VideoTakesTheReportsOnceAudioIsQuietForASecond) {
  {
    SCOPED_TRACE("video only");
    MixedRun m;
    const auto start = m.clock.now();
    m.run(3s, false);
    ASSERT_FALSE(m.byVideo.empty());
    EXPECT_GE(m.byVideo.front() - start, 1s);
    EXPECT_LT(m.byVideo.front() - start, 1s + 33ms);
    EXPECT_GE(m.byVideo.size(), 5u) << "reports go on at the media rate";
    EXPECT_EQ(m.videoReports.front().VideoReceived, 3u) << "the admission's counts are read";
    EXPECT_GT(m.videoReports.front().VideoBytes, 0u);
  }
  {
    SCOPED_TRACE("audio and video, then video alone");
    MixedRun m;
    m.run(2s, true);
    EXPECT_FALSE(m.byAudio.empty());
    EXPECT_TRUE(m.byVideo.empty()) << "audio takes the reports while it flows";
    const auto quietFrom = *m.lastAudio;
    m.run(2s, false);
    ASSERT_FALSE(m.byVideo.empty());
    EXPECT_GE(m.byVideo.front() - quietFrom, 1s);
    EXPECT_LT(m.byVideo.front() - quietFrom, 1s + 33ms);
  }
}

// Media noted on the receive task while the repair path reads the congestion
// mark and the statistics read the totals.
TEST(FeedbackThreads, NotesAndReadsFromSeveralThreads) {
  concurrency::ManualClock clock;
  MediaFeedbackReporter reporter(nullptr, [] { return VideoFrameCounts{}; });
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      reporter.stats().congested();
      reporter.stats().totals();
      reporter.stats().audioQuiet(clock.now());
    }
  });
  int reports = 0;
  for (uint32_t i = 1; i <= 3000; ++i) {
    if (reporter.onAudio(kStream, i, i * 10, clock.now(), clock.unixNanos())) ++reports;
    if (reporter.onVideoFragment(kStream, i / 3, ext(i % 3, i % 3 == 2), 900, clock.now())) {
      ++reports;
    }
    clock.advance(10ms);
  }
  reporter.stats().reset();
  stop.store(true);
  reader.join();
  EXPECT_GT(reports, 10);
}

}  // namespace
}  // namespace kandro::client
