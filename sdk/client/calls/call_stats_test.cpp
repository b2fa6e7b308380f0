// The call statistics record: ladder step sizes as text, and the snapshot's
// JSON with every key in its place, the cuts as an object of five.
#include "sdk/client/calls/call_stats.h"

#include <gtest/gtest.h>

#include "sdk/client/calls/quality/quality_ladder.h"

namespace kandro::client {
namespace {

TEST(CallStatsRecord, LadderStepsFormatAsWidthByHeight) {
  struct Case {
    int step;
    const char* want;
  };
  for (const Case& c :
       {Case{-1, ""}, Case{0, "1280x720"}, Case{2, "640x480"}, Case{kLastLadderStep + 1, ""}}) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(sizeOf(c.step), c.want);
  }
}

TEST(CallStatsRecord, JsonHasEveryKeyInFieldOrder) {
  CallStats s;
  s.AudioQueued = 1;
  s.VideoHeldMs = -2;
  s.Cuts.OwnQueue = 3;
  s.FirstUnrepairedS = 1.5;
  s.VideoSize = "640x480";
  s.MediaMovedAfterMs = 7;
  const auto j = toJson(s);
  const std::vector<std::string> keys{"audio_queued",
                                      "audio_dropped_in_queue",
                                      "audio_queue_peak",
                                      "audio_received",
                                      "video_sent",
                                      "video_send_dropped",
                                      "video_shown",
                                      "video_lost",
                                      "video_late",
                                      "keyframe_asks_sent",
                                      "keyframe_asks_received",
                                      "reports_received",
                                      "video_nacks_sent",
                                      "video_repaired",
                                      "video_held_ms",
                                      "video_resent",
                                      "audio_delay_over_ms",
                                      "audio_delay_peak_ms",
                                      "video_packets_received",
                                      "video_packets_lost",
                                      "regulator_cuts",
                                      "video_paused_ms",
                                      "video_size",
                                      "video_size_lowest",
                                      "video_size_ceiling",
                                      "video_size_fell",
                                      "video_size_rose",
                                      "video_ceiling_raises",
                                      "keyframes_sent",
                                      "keyframes_asked_for",
                                      "media_send_failed",
                                      "media_too_large_for_path",
                                      "video_frames_too_large",
                                      "video_keyframes_too_large",
                                      "keyframe_bytes_max",
                                      "video_unrepaired",
                                      "first_unrepaired_s",
                                      "tenth_unrepaired_s",
                                      "repair_bypassed_congested",
                                      "first_bypass_s",
                                      "resend_refused_congested",
                                      "resend_not_kept",
                                      "resend_over_budget",
                                      "media_moved_after_ms"};
  std::vector<std::string> got;
  for (const auto& [k, v] : j.items()) got.push_back(k);
  EXPECT_EQ(got, keys);
  EXPECT_EQ(j["audio_queued"], 1);
  EXPECT_EQ(j["video_held_ms"], -2);
  EXPECT_EQ(j["first_unrepaired_s"], 1.5);
  EXPECT_EQ(j["video_size"], "640x480");
  EXPECT_EQ(j["video_size_lowest"], "");
  EXPECT_EQ(j["media_moved_after_ms"], 7);
  EXPECT_EQ(j["regulator_cuts"].dump(),
            R"({"Slope":0,"Standing":0,"Overflow":0,"Loss":0,"OwnQueue":3})");
}

TEST(CallStatsRecord, AudioQueuePeakKeepsTheLongestQueue) {
  CallAudioCounters c;
  for (auto [depth, dropped] : {std::pair{1, false}, {5, false}, {3, true}, {128, true}}) {
    c.noteQueued(depth, dropped);
  }
  EXPECT_EQ(c.sent.load(), 4u);
  EXPECT_EQ(c.dropped.load(), 2u);
  EXPECT_EQ(c.queuePeak.load(), 128u);
}

}  // namespace
}  // namespace kandro::client
