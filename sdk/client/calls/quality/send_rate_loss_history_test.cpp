// The regulator's report history: loss over about the last 2 s of reports
// (the sample that crosses 2 s kept), the received rate over about the last
// 1 s, and reports without counts left out.
#include "sdk/client/calls/quality/send_rate_loss_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace kandro::client {
namespace {

struct Sample {
  int ms;
  uint32_t videoExpected, videoGot, videoBytes;
};

PeerReport reportOf(const Sample& s) {
  PeerReport r;
  r.intervalMs = s.ms;
  r.videoExpected = s.videoExpected;
  r.videoGot = s.videoGot;
  r.videoBytes = s.videoBytes;
  r.rateBps = 1234;  // the report's own figure
  r.videoLoss = 0.5;
  return r;
}

TEST(LossHistory, SmoothsOverTheRecentReports) {
  struct Case {
    const char* name;
    std::vector<Sample> samples;
    size_t kept;
    double videoLoss;
    int rateBps;
  };
  const std::vector<Case> cases = {
      {"four of 500 ms keep the lossy first",
       {{500, 100, 50, 0}, {500, 100, 100, 0}, {500, 100, 100, 0}, {500, 100, 100, 0}},
       4,
       50.0 / 400,
       1234},
      {"a fifth drops it",
       {{500, 100, 50, 0},
        {500, 100, 100, 0},
        {500, 100, 100, 0},
        {500, 100, 100, 0},
        {500, 100, 100, 0}},
       4,
       0,
       1234},
      {"the sample that crosses 2 s is kept",
       {{1500, 100, 0, 0}, {1000, 100, 100, 0}},
       2,
       0.5,
       1234},
      {"rate over the samples up to the one that reaches 1 s",
       {{1000, 0, 0, 100'000}, {500, 0, 0, 10'000}, {400, 0, 0, 10'000}},
       3,
       0.5,
       505'263},  // 120,000 bytes over 1,900 ms: the sample that reaches 1 s counts
      {"rate with fewer than 1 s of samples", {{200, 0, 0, 5'000}}, 1, 0.5, 200'000},
      {"more received than expected is no loss", {{1000, 10, 12, 0}}, 1, 0, 1234},
      {"no interval counts as 1 ms", {{0, 0, 0, 1}}, 1, 0.5, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LossHistory h;
    SmoothedReport got;
    for (const auto& s : c.samples) got = h.smooth(reportOf(s));
    EXPECT_EQ(h.size(), c.kept);
    EXPECT_DOUBLE_EQ(got.videoLoss, c.videoLoss);
    EXPECT_EQ(got.rateBps, c.rateBps);
  }
}

TEST(LossHistory, AReportWithoutCountsIsNotRecorded) {
  LossHistory h;
  h.smooth(reportOf({500, 100, 50, 1000}));
  PeerReport bare;
  bare.intervalMs = 500;
  bare.rateBps = 777;
  bare.videoLoss = 0.3;
  bare.audioLoss = 0.2;
  const SmoothedReport got = h.smooth(bare);
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(got.rateBps, 777);
  EXPECT_DOUBLE_EQ(got.videoLoss, 0.3);
  EXPECT_DOUBLE_EQ(got.audioLoss, 0.2);
}

}  // namespace
}  // namespace kandro::client
