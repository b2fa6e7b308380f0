#include "sdk/client/calls/call_stats.h"

#include "sdk/client/calls/quality/quality_ladder.h"

namespace kandro::client {

std::string sizeOf(int step) {
  if (step < 0 || step > kLastLadderStep) return {};
  const auto [w, h] = VideoQualityStepSize(step);
  return std::to_string(w) + "x" + std::to_string(h);
}

nlohmann::ordered_json toJson(const CallStats& s) {
  nlohmann::ordered_json cuts{{"Slope", s.Cuts.Slope},
                              {"Standing", s.Cuts.Standing},
                              {"Overflow", s.Cuts.Overflow},
                              {"Loss", s.Cuts.Loss},
                              {"OwnQueue", s.Cuts.OwnQueue}};
  return nlohmann::ordered_json{{"audio_queued", s.AudioQueued},
                                {"audio_dropped_in_queue", s.AudioDroppedInQueue},
                                {"audio_queue_peak", s.AudioQueuePeak},
                                {"audio_received", s.AudioReceived},
                                {"video_sent", s.VideoSent},
                                {"video_send_dropped", s.VideoSendDropped},
                                {"video_shown", s.VideoShown},
                                {"video_lost", s.VideoLost},
                                {"video_late", s.VideoLate},
                                {"keyframe_asks_sent", s.KeyframeAsksSent},
                                {"keyframe_asks_received", s.KeyframeAsksReceived},
                                {"reports_received", s.ReportsReceived},
                                {"video_nacks_sent", s.VideoNacksSent},
                                {"video_repaired", s.VideoRepaired},
                                {"video_held_ms", s.VideoHeldMs},
                                {"video_resent", s.VideoResent},
                                {"audio_delay_over_ms", s.AudioDelayOverMs},
                                {"audio_delay_peak_ms", s.AudioDelayPeakMs},
                                {"video_packets_received", s.VideoPacketsReceived},
                                {"video_packets_lost", s.VideoPacketsLost},
                                {"regulator_cuts", std::move(cuts)},
                                {"video_paused_ms", s.VideoPausedMs},
                                {"video_size", s.VideoSize},
                                {"video_size_lowest", s.VideoSizeLowest},
                                {"video_size_ceiling", s.VideoSizeCeiling},
                                {"video_size_fell", s.VideoSizeFell},
                                {"video_size_rose", s.VideoSizeRose},
                                {"video_ceiling_raises", s.VideoCeilingRaises},
                                {"keyframes_sent", s.KeyframesSent},
                                {"keyframes_asked_for", s.KeyframesAskedFor},
                                {"media_send_failed", s.MediaSendFailed},
                                {"media_too_large_for_path", s.MediaSendTooLarge},
                                {"video_frames_too_large", s.VideoFramesTooLarge},
                                {"video_keyframes_too_large", s.VideoKeyframesTooLarge},
                                {"keyframe_bytes_max", s.KeyframeBytesMax},
                                {"video_unrepaired", s.VideoUnrepaired},
                                {"first_unrepaired_s", s.FirstUnrepairedS},
                                {"tenth_unrepaired_s", s.TenthUnrepairedS},
                                {"repair_bypassed_congested", s.RepairBypassedCongested},
                                {"first_bypass_s", s.FirstBypassS},
                                {"resend_refused_congested", s.ResendRefusedCongested},
                                {"resend_not_kept", s.ResendNotKept},
                                {"resend_over_budget", s.ResendOverBudget},
                                {"media_moved_after_ms", s.MediaMovedAfterMs}};
}

}  // namespace kandro::client
