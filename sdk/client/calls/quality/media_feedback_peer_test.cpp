// The peer's feedback as the sender reads it: the regulator's view of a
// report, what a payload asks (a resend, a report, or nothing for feedback
// that is unreadable, of another stream or of an unknown kind), and the
// payload of our own feedback.
#include "sdk/client/calls/quality/media_feedback_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kandro::client {
namespace {

constexpr uint32_t kOurs = 0x1234;

bool ours(uint32_t stream) { return stream == kOurs; }

frame::MediaFeedback counts(uint32_t received, uint32_t lost, uint32_t packets, uint32_t expected,
                            uint32_t audioGot, uint32_t audioExpected) {
  frame::MediaFeedback fb;
  fb.Kind = "report";
  fb.IntervalMs = 1000;
  fb.VideoReceived = received;
  fb.VideoLost = lost;
  fb.VideoPackets = packets;
  fb.VideoPacketsExpected = expected;
  fb.AudioReceived = audioGot;
  fb.AudioExpected = audioExpected;
  return fb;
}

TEST(ReportOf, LossFromFragmentsElseFromFrames) {
  struct Case {
    const char* name;
    frame::MediaFeedback fb;
    double videoLoss, audioLoss;
  };
  const std::array cases{
      Case{"fragments", counts(30, 10, 90, 100, 50, 50), 0.1, 0},
      Case{"more fragments than expected", counts(30, 10, 120, 100, 50, 50), 0, 0},
      Case{"no fragments expected: frames", counts(30, 10, 0, 0, 40, 50), 0.25, 0.2},
      Case{"nothing at all", counts(0, 0, 0, 0, 0, 0), 0, 0},
      Case{"more audio than expected", counts(0, 0, 0, 0, 60, 50), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerReport r = reportOf(c.fb);
    EXPECT_DOUBLE_EQ(r.videoLoss, c.videoLoss);
    EXPECT_DOUBLE_EQ(r.audioLoss, c.audioLoss);
    EXPECT_EQ(r.videoExpected, c.fb.VideoPacketsExpected);
    EXPECT_EQ(r.videoGot, c.fb.VideoPackets);
    EXPECT_EQ(r.audioExpected, c.fb.AudioExpected);
    EXPECT_EQ(r.audioGot, c.fb.AudioReceived);
  }
}

TEST(ReportOf, RateDelayAndVerdict) {
  frame::MediaFeedback fb = counts(0, 0, 0, 0, 0, 0);
  fb.IntervalMs = 250;
  fb.VideoBytes = 12'500;
  fb.DelayOverMs = -7;
  fb.Usage = 2;
  PeerReport r = reportOf(fb);
  EXPECT_EQ(r.rateBps, 400'000);
  EXPECT_EQ(r.videoBytes, 12'500u);
  EXPECT_EQ(r.intervalMs, 250);
  EXPECT_EQ(r.overMs, -7);
  EXPECT_EQ(r.usage, LinkUsage::Underuse);

  fb.IntervalMs = 0;
  EXPECT_EQ(reportOf(fb).rateBps, 0) << "no interval, no rate";
  fb.IntervalMs = 1;
  fb.VideoBytes = UINT32_MAX;
  EXPECT_EQ(reportOf(fb).rateBps, INT32_MAX) << "saturates";
}

TEST(PeerFeedback, AReportAboutOurStreamReachesTheRegulator) {
  frame::MediaFeedback fb = counts(30, 10, 90, 100, 45, 50);
  fb.DelayOverMs = 320;
  fb.VideoBytes = 50'000;
  fb.Usage = 1;
  auto payload = feedbackPayload("room-1", kOurs, fb);
  ASSERT_TRUE(payload.ok());
  const PeerFeedback got = readPeerFeedback(*payload, ours);
  const auto* rep = std::get_if<PeerReportReceived>(&got);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->stream, kOurs);
  EXPECT_EQ(rep->delayOverMs, 320);
  EXPECT_EQ(rep->intervalMs, 1000u);
  EXPECT_EQ(rep->report.usage, LinkUsage::Overuse);
  EXPECT_EQ(rep->report.rateBps, 400'000);
  EXPECT_DOUBLE_EQ(rep->report.videoLoss, 0.1);
  EXPECT_DOUBLE_EQ(rep->report.audioLoss, 0.1);
}

TEST(PeerFeedback, ANackAsksForTheResendOfItsFrames) {
  frame::MediaFeedback fb;
  fb.Kind = "nack";
  fb.Frames = {{7, 0b101, 0, false}, {8, 0, 0, true}};
  auto payload = feedbackPayload("room-1", kOurs, fb);
  ASSERT_TRUE(payload.ok());
  const PeerFeedback got = readPeerFeedback(*payload, ours);
  const auto* nack = std::get_if<PeerNack>(&got);
  ASSERT_NE(nack, nullptr);
  EXPECT_EQ(nack->stream, kOurs);
  EXPECT_EQ(nack->frames, fb.Frames);
}

TEST(PeerFeedback, FeedbackThatAsksNothing) {
  frame::MediaFeedback report = counts(1, 0, 1, 1, 1, 1);
  frame::MediaFeedback other;
  other.Kind = "hello";
  auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  const std::array cases{
      Case{"a report about a stream we do not send", *feedbackPayload("r", kOurs + 1, report)},
      Case{"an unknown kind", *feedbackPayload("r", kOurs, other)},
      Case{"no separator", bytes(R"({"room_id":"r","stream_id":4660})")},
      Case{"a head that is not JSON", bytes("{room\x1e{\"kind\":\"nack\"}")},
      Case{"a short report",
           [&] {
             auto p = *feedbackPayload("r", kOurs, report);
             p.resize(p.size() - 1);
             return p;
           }()},
      Case{"a body that is not JSON", bytes("{\"room_id\":\"r\",\"stream_id\":4660}\x1e{nack")},
      Case{"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readPeerFeedback(c.payload, ours)));
  }
}

TEST(FeedbackPayload, ReportsGoBinaryEverythingElseJson) {
  frame::MediaFeedback report = counts(1, 0, 1, 1, 1, 1);
  auto reportPayload = feedbackPayload("room-1", 9, report);
  ASSERT_TRUE(reportPayload.ok());
  auto head = frame::MediaFeedbackHead(*reportPayload);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Header, (frame::MediaFeedbackHeader{"room-1", 9}));
  ASSERT_EQ(head->Body.size(), frame::kMediaReportSize);
  EXPECT_EQ(head->Body[0], frame::kMediaReportMarker);

  frame::MediaFeedback nack;
  nack.Kind = "nack";
  nack.Frames = {{3, 0, 0, true}};
  auto payload = feedbackPayload("room-1", 9, nack);
  ASSERT_TRUE(payload.ok());
  auto nackHead = frame::MediaFeedbackHead(*payload);
  ASSERT_TRUE(nackHead);
  ASSERT_FALSE(nackHead->Body.empty());
  EXPECT_EQ(nackHead->Body[0], '{');
}

}  // namespace
}  // namespace kandro::client
