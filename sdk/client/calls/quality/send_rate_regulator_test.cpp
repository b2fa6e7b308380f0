// The send-rate regulator on a manual clock: starting ranges, slow start,
// cuts on overuse, standing queues, heavy loss, own-queue drops and a change
// of path, the pause and its back-off, the audio target, the audio loss
// hint, the ladder inside the target, and the reset.
#include "sdk/client/calls/quality/send_rate_regulator.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "sdk/client/core/capture_logger_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

// A report without counts: the regulator takes its own figures.
PeerReport report(LinkUsage usage, int overMs = 0, int intervalMs = 500) {
  PeerReport r;
  r.usage = usage;
  r.overMs = overMs;
  r.intervalMs = intervalMs;
  return r;
}

// A report whose counts give this received video rate over its interval.
PeerReport carrying(LinkUsage usage, int rateBps, int intervalMs = 1000) {
  PeerReport r = report(usage, 0, intervalMs);
  r.videoBytes = static_cast<uint32_t>(int64_t{rateBps} * intervalMs / 8000);
  r.rateBps = rateBps;
  return r;
}

class Regulator : public ::testing::Test {
 protected:
  // Slow start from 400,000 to exactly 600,000 (+50 % in 2 s), then a report
  // of underuse leaves it there in hold.
  void holdAt600k() {
    reg.setRange(60'000, 1'000'000, 2'000'000);
    clock.advance(2s);
    ASSERT_EQ(reg.current().BitrateBps, 600'000);
    reg.onReport(report(LinkUsage::Underuse));
    ASSERT_EQ(reg.current().BitrateBps, 600'000);
  }
  // At the floor, where overuse adds up to a pause.
  void atFloor() { reg.setRange(60'000, 60'000, 2'000'000); }
  void reports(const PeerReport& r, int n) {
    for (int i = 0; i < n; ++i) reg.onReport(r);
  }

  concurrency::ManualClock clock;
  std::shared_ptr<testsupport::CaptureLogger> log = std::make_shared<testsupport::CaptureLogger>();
  VideoRegulator reg{clock, log};
};

TEST_F(Regulator, RangesStartTheTarget) {
  struct Case {
    const char* name;
    int floor, start, ceiling;
    int bitrate;
    int step;
  };
  const std::array cases{
      Case{"start above 400,000 begins at 400,000", 60'000, 1'000'000, 2'000'000, 400'000, 2},
      Case{"start 300,000", 60'000, 300'000, 2'000'000, 300'000, 3},
      Case{"floor 0 is ignored", 0, 300'000, 2'000'000, 0, -1},
      Case{"start below floor is ignored", 100'000, 60'000, 2'000'000, 0, -1},
      Case{"ceiling below start is ignored", 60'000, 300'000, 200'000, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    r.setRange(c.floor, c.start, c.ceiling);
    const VideoTarget t = r.current();
    EXPECT_EQ(t.BitrateBps, c.bitrate);
    EXPECT_EQ(t.QualityStep, c.step);
    EXPECT_EQ(t.FPSDivisor, 1);
    if (c.step >= 0) {
      EXPECT_EQ(t.Width, kQualityLadder[c.step].width);
    } else {
      EXPECT_EQ(t, VideoTarget{}) << "idle: no bitrate, full frame rate, no size, no step";
    }
  }
  const auto lines = log->find("video size");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].field("why"), "the call begins");
  EXPECT_EQ(lines[0].field("from_width"), "<absent>");
}

TEST_F(Regulator, SlowStartGrowsByHalfInTwoSecondsUpToTheCeiling) {
  struct Case {
    const char* name;
    int start, ceiling;
    int after2s;
  };
  const std::array cases{
      Case{"slow start", 1'000'000, 2'000'000, 600'000},
      Case{"the ceiling stops it", 500'000, 500'000, 500'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    r.setRange(60'000, c.start, c.ceiling);
    for (int i = 0; i < 20; ++i) {
      clock.advance(100ms);
      r.current();
    }
    EXPECT_NEAR(r.current().BitrateBps, c.after2s, 2);
  }
  // Without slow start (start <= 400,000) growth is +8 % per second.
  VideoRegulator r(clock, log);
  r.setRange(60'000, 300'000, 2'000'000);
  clock.advance(1s);
  EXPECT_EQ(r.current().BitrateBps, 324'000);
  // Steps under 20 ms apart are skipped, not lost.
  clock.advance(10ms);
  EXPECT_EQ(r.current().BitrateBps, 324'000);
  clock.advance(10ms);
  EXPECT_GT(r.current().BitrateBps, 324'000);
}

TEST_F(Regulator, OveruseCutsToEightyFivePercentOfTheMeasuredRate) {
  holdAt600k();
  reg.onReport(carrying(LinkUsage::Overuse, 500'000));
  EXPECT_EQ(reg.current().BitrateBps, 425'000);
  EXPECT_EQ(reg.told().cuts, (RegulatorCuts{1, 0, 0, 0, 0}));

  // The estimate now stands at 500 kbit/s: after a calm report growth is
  // additive (about one packet per response time), not +8 % per second.
  reg.onReport(report(LinkUsage::Normal));
  clock.advance(1s);
  const double frameBits = 425'000.0 / 30;
  const double perPacket = frameBits / std::ceil(frameBits / 9600);
  EXPECT_EQ(reg.current().BitrateBps, static_cast<int>(425'000 + perPacket / 0.3));
}

TEST_F(Regulator, ACutNeverRaisesTheTarget) {
  reg.setRange(60'000, 400'000, 2'000'000);
  reg.onReport(carrying(LinkUsage::Overuse, 500'000));
  EXPECT_EQ(reg.current().BitrateBps, 400'000);
  EXPECT_EQ(reg.told().cuts.Slope, 1u);
}

TEST_F(Regulator, AStandingQueueCutsDeeperUntilItDrains) {
  struct Case {
    const char* name;
    int secondOverMs;
    uint32_t standing;
  };
  const std::array cases{
      Case{"580 ms: drained by less than 50 ms", 580, 2},
      Case{"540 ms: drained, not standing", 540, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    r.setRange(60'000, 400'000, 2'000'000);
    PeerReport first = carrying(LinkUsage::Normal, 500'000, 500);
    first.overMs = 600;
    r.onReport(first);
    // 0.85 x 500,000 x (1 - 600 / 2000).
    EXPECT_NEAR(r.current().BitrateBps, 297'500, 1);
    EXPECT_EQ(r.told().cuts.Standing, 1u);

    PeerReport second = report(LinkUsage::Normal, c.secondOverMs, 500);
    r.onReport(second);
    EXPECT_EQ(r.told().cuts.Standing, c.standing);
    if (c.standing == 1) {
      EXPECT_NEAR(r.current().BitrateBps, 297'500, 1) << "nothing cut";
    }
    EXPECT_TRUE(r.congested()) << "a standing delay over 250 ms holds resends";
  }
}

TEST_F(Regulator, LossCutsAndOverflow) {
  struct Case {
    const char* name;
    uint32_t expected, got;
    int overMs;
    RegulatorCuts cuts;
    int bitrate;
  };
  const std::array cases{
      // 400,000 x (1 - 0.5 x 0.2)^(1000 / 2000).
      Case{"heavy loss alone",
           100,
           80,
           0,
           {0, 0, 0, 1, 0},
           static_cast<int>(400'000 * std::sqrt(0.9))},
      Case{"light loss with a delay over 100 ms", 100, 95, 150, {0, 0, 1, 0, 0}, 340'000},
      Case{"light loss alone", 100, 95, 0, {}, 400'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    r.setRange(60'000, 400'000, 2'000'000);
    PeerReport rep = report(LinkUsage::Normal, c.overMs, 1000);
    rep.videoExpected = c.expected;
    rep.videoGot = c.got;
    r.onReport(rep);
    EXPECT_EQ(r.told().cuts, c.cuts);
    EXPECT_EQ(r.current().BitrateBps, c.bitrate);
    EXPECT_EQ(r.congested(), c.cuts.Loss == 1);
  }
}

TEST_F(Regulator, SustainedCongestionAtTheFloorPausesVideo) {
  atFloor();
  const PeerReport over = report(LinkUsage::Overuse);
  const PeerReport calm = report(LinkUsage::Normal);
  // 6 s of overuse reports at the floor pause video for 4 s.
  reports(over, 11);
  EXPECT_FALSE(reg.current().Paused);
  reg.onReport(over);
  EXPECT_TRUE(reg.current().Paused);
  EXPECT_EQ(reg.current().BitrateBps, 60'000);
  // Overuse keeps the pause from running down.
  reports(over, 20);
  EXPECT_TRUE(reg.current().Paused);
  reports(calm, 7);
  EXPECT_TRUE(reg.current().Paused);
  reg.onReport(calm);
  EXPECT_FALSE(reg.current().Paused);
  EXPECT_EQ(reg.told().pausedMs, 28 * 500);

  // Within the back-off, 1.5 s of it pauses again, for 8 s.
  reports(over, 2);
  EXPECT_FALSE(reg.current().Paused);
  reg.onReport(over);
  EXPECT_TRUE(reg.current().Paused);
  reports(calm, 15);
  EXPECT_TRUE(reg.current().Paused);
  reg.onReport(calm);
  EXPECT_FALSE(reg.current().Paused);

  // After 64 s without a pause the back-off is forgotten: 6 s again.
  reports(calm, 129);
  reports(over, 11);
  EXPECT_FALSE(reg.current().Paused);
  reg.onReport(over);
  EXPECT_TRUE(reg.current().Paused);
}

TEST_F(Regulator, ADelayOfTwoSecondsPausesAtOnce) {
  reg.setRange(60'000, 400'000, 2'000'000);
  reg.onReport(report(LinkUsage::Normal, 2000));
  const VideoTarget t = reg.current();
  EXPECT_TRUE(t.Paused);
  EXPECT_EQ(t.BitrateBps, 60'000) << "the cut goes to 0 and the floor holds it";
  EXPECT_EQ(reg.told().cuts.Standing, 1u);
}

TEST_F(Regulator, AudioGivesWayOnlyWhenVideoIsAtItsFloor) {
  struct Case {
    const char* name;
    int videoStart;  // 0: no video range
    int audioStart;
    LinkUsage usage;
    int intervalMs;
    int reports;
    int want;
  };
  const std::array cases{
      Case{"video above its floor takes the cut", 400'000, 32'000, LinkUsage::Overuse, 2000, 1,
           32'000},
      Case{"video at its floor: x0.7 per 2 s", 60'000, 32'000, LinkUsage::Overuse, 2000, 1, 22'400},
      Case{"no video: x0.7 per 2 s", 0, 32'000, LinkUsage::Overuse, 1000, 2, 22'400},
      Case{"never below 16,000", 60'000, 32'000, LinkUsage::Overuse, 2000, 5, 16'000},
      Case{"never below a start under 16,000", 60'000, 12'000, LinkUsage::Overuse, 2000, 5, 12'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    if (c.videoStart > 0) r.setRange(60'000, c.videoStart, 2'000'000);
    r.setAudioRange(c.audioStart);
    for (int i = 0; i < c.reports; ++i) r.onReport(report(c.usage, 0, c.intervalMs));
    EXPECT_NEAR(r.current().AudioBitrateBps, c.want, 1);
  }
  // Calm reports win it back at 2 bit/s per ms of report time, up to the
  // start.
  VideoRegulator r(clock, log);
  r.setAudioRange(32'000);
  for (int i = 0; i < 5; ++i) r.onReport(report(LinkUsage::Overuse, 0, 2000));
  ASSERT_EQ(r.current().AudioBitrateBps, 16'000);
  r.onReport(report(LinkUsage::Normal, 0, 1000));
  EXPECT_EQ(r.current().AudioBitrateBps, 18'000);
  r.onReport(report(LinkUsage::Underuse, 0, 1000));
  EXPECT_EQ(r.current().AudioBitrateBps, 18'000);
  for (int i = 0; i < 10; ++i) r.onReport(report(LinkUsage::Normal, 0, 1000));
  EXPECT_EQ(r.current().AudioBitrateBps, 32'000);
}

TEST_F(Regulator, AudioLossHint) {
  struct Case {
    const char* name;
    uint32_t got;  // of 1000 audio units
    LinkUsage usage;
    int percent;
  };
  const std::array cases{
      Case{"2.9 %", 971, LinkUsage::Normal, 0},
      Case{"3 %", 970, LinkUsage::Normal, 3},
      Case{"45 % is capped", 550, LinkUsage::Normal, 30},
      Case{"loss with overuse", 550, LinkUsage::Overuse, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRegulator r(clock, log);
    r.setRange(60'000, 400'000, 2'000'000);
    r.setAudioRange(32'000);
    PeerReport rep = report(c.usage, 0, 1000);
    rep.audioExpected = 1000;
    rep.audioGot = c.got;
    r.onReport(rep);
    EXPECT_EQ(r.current().AudioLossPercent, c.percent);
  }
}

TEST_F(Regulator, OwnQueueDropsCutOncePerRise) {
  reg.setRange(60'000, 400'000, 2'000'000);
  reg.onOwnQueue(0);
  EXPECT_EQ(reg.told().cuts.OwnQueue, 0u);
  reg.onOwnQueue(3);
  reg.onOwnQueue(3);
  EXPECT_EQ(reg.told().cuts.OwnQueue, 1u);
  EXPECT_EQ(reg.current().BitrateBps, 340'000);
  reg.onOwnQueue(1);  // cleared at call end: resynchronises only
  EXPECT_EQ(reg.told().cuts.OwnQueue, 1u);
  reg.onOwnQueue(2);
  EXPECT_EQ(reg.told().cuts.OwnQueue, 2u);
  EXPECT_EQ(reg.current().BitrateBps, 289'000);
}

TEST_F(Regulator, AChangeOfPathCutsWithoutCounting) {
  holdAt600k();
  reg.onReport(carrying(LinkUsage::Overuse, 500'000));
  ASSERT_EQ(reg.current().BitrateBps, 425'000);
  reg.linkChanged();
  EXPECT_EQ(reg.current().BitrateBps, 361'250);
  EXPECT_EQ(reg.told().cuts, (RegulatorCuts{1, 0, 0, 0, 0}));
  // The estimate is gone: a calm report then 1 s of growth is +8 %.
  reg.onReport(report(LinkUsage::Normal));
  clock.advance(1s);
  EXPECT_EQ(reg.current().BitrateBps, static_cast<int>(361'250 * 1.08));
}

TEST_F(Regulator, TheTargetCarriesTheLadder) {
  reg.setRange(60'000, 400'000, 2'000'000);
  VideoTarget t = reg.current();
  EXPECT_EQ(t.QualityStep, 2);
  EXPECT_EQ(t.Width, 640);
  EXPECT_EQ(t.Height, 480);
  // Cut to the floor: the last step, at half the frame rate.
  reg.onReport(report(LinkUsage::Normal, 2000));
  t = reg.current();
  EXPECT_EQ(t.QualityStep, 4);
  EXPECT_EQ(t.FPSDivisor, 2);
  EXPECT_EQ(reg.told().q.downs, 1u);
  EXPECT_EQ(log->find("video size").back().field("why"), "the link carries less");

  reg.frameTooLarge();  // already at the last step
  EXPECT_EQ(reg.told().q.downs, 1u);
}

TEST_F(Regulator, ReportsBeforeAnyRangeAndTheResetChangeNothing) {
  reg.onReport(carrying(LinkUsage::Overuse, 500'000));
  reg.onOwnQueue(5);
  reg.frameTooLarge();
  EXPECT_EQ(reg.current(), VideoTarget{});
  EXPECT_EQ(reg.told().cuts, RegulatorCuts{});

  holdAt600k();
  reg.setAudioRange(32'000);
  reg.onReport(carrying(LinkUsage::Overuse, 500'000));
  reg.reset();
  EXPECT_EQ(reg.current(), VideoTarget{});
  const RegulatorTold told = reg.told();
  EXPECT_EQ(told.cuts, RegulatorCuts{});
  EXPECT_EQ(told.pausedMs, 0);
  EXPECT_EQ(told.q, Quality{});
  reg.onReport(report(LinkUsage::Overuse));
  EXPECT_EQ(reg.current(), VideoTarget{}) << "idle until the app sets the ranges again";
}

// Reports on one thread while another polls the target, reads the marks and
// passes drop counts, as the send path and the app do during a call.
TEST_F(Regulator, ReportsAndPollsFromSeveralThreads) {
  reg.setRange(60'000, 1'000'000, 2'000'000);
  reg.setAudioRange(32'000);
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    uint32_t drops = 0;
    while (!stop.load()) {
      const VideoTarget t = reg.current();
      EXPECT_GE(t.BitrateBps, 60'000);
      EXPECT_LE(t.BitrateBps, 2'000'000);
      reg.congested();
      reg.told();
      reg.onOwnQueue(++drops / 64);
    }
  });
  for (int i = 0; i < 3000; ++i) {
    reg.onReport(i % 4 == 0 ? report(LinkUsage::Overuse, 300, 100)
                            : carrying(LinkUsage::Normal, 700'000, 100));
    if (i % 500 == 0) reg.linkChanged();
    if (i % 700 == 0) reg.frameTooLarge();
    clock.advance(5ms);
  }
  stop.store(true);
  poller.join();
  const RegulatorTold told = reg.told();
  EXPECT_GT(told.cuts.Slope, 0u);
  EXPECT_GE(told.q.downs, 1u);
}

}  // namespace
}  // namespace kandro::client
