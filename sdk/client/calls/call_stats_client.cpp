// The figures of a call's media: the snapshot for diagnostics, and at the
// call's end the taking and zeroing of every per-call state, in a fixed order
// with one lock at a time, and the audio and video summary lines.
#include "sdk/client/calls/calls.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

double seconds(concurrency::Duration d) { return std::chrono::duration<double>(d).count(); }
int64_t wholeSeconds(concurrency::Duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}
uint32_t take(std::atomic<uint32_t>& a) { return a.exchange(0); }

}  // namespace

CallStats Calls::callStats() const {
  CallStats s;
  const auto admitted = receives_.counts();
  s.VideoShown = admitted.delivered;
  s.VideoLost = admitted.lost;
  s.VideoLate = admitted.late;
  const auto repair = repair_->counts();
  const auto losses = repair_->losses();
  s.VideoNacksSent = repair.nacks;
  s.VideoRepaired = repair.repaired;
  s.VideoHeldMs = repair.heldMs;
  s.VideoUnrepaired = losses.unrepaired;
  s.FirstUnrepairedS = seconds(losses.firstUnrepaired);
  s.TenthUnrepairedS = seconds(losses.tenthUnrepaired);
  s.RepairBypassedCongested = losses.bypassed;
  s.FirstBypassS = seconds(losses.firstBypass);
  const auto told = regulator_->told();
  s.Cuts = told.cuts;
  s.VideoPausedMs = told.pausedMs;
  s.VideoSize = sizeOf(told.q.step);
  s.VideoSizeLowest = sizeOf(told.q.lowest);
  s.VideoSizeCeiling = sizeOf(told.q.best);
  s.VideoSizeFell = told.q.downs;
  s.VideoSizeRose = told.q.ups;
  s.VideoCeilingRaises = told.q.capRaises;
  const auto fb = feedback_->stats().totals();
  s.AudioDelayOverMs = fb.delayOverLast;
  s.AudioDelayPeakMs = fb.delayOverPeak;
  s.VideoPacketsReceived = fb.packetsTotal;
  s.VideoPacketsLost =
      fb.packetsExpectedTotal > fb.packetsTotal ? fb.packetsExpectedTotal - fb.packetsTotal : 0;
  s.MediaMovedAfterMs = move_ ? move_->movedAfterMs() : 0;
  s.AudioQueued = audio_.sent.load();
  s.AudioDroppedInQueue = audio_.dropped.load();
  s.AudioQueuePeak = audio_.queuePeak.load();
  s.AudioReceived = audio_.received.load();
  s.KeyframeAsksSent = asksSent_.load();
  s.KeyframeAsksReceived = asksGot_.load();
  s.ReportsReceived = callFeedbackGot_.load();
  s.MediaSendFailed = videoSendFailed_.load();
  s.MediaSendTooLarge = videoTooLarge_.load();
  if (video_) {
    auto& c = video_->counters();
    s.VideoSent = c.sent.load();
    s.VideoSendDropped = c.dropped.load();
    s.VideoResent = c.resent.load();
    s.KeyframesSent = c.keyframes.load();
    s.KeyframesAskedFor = c.keyframesAsked.load();
    s.VideoFramesTooLarge = c.framesTooLarge.load();
    s.VideoKeyframesTooLarge = c.keyframesTooLarge.load();
    s.KeyframeBytesMax = c.keyframeBytesMax.load();
    s.ResendRefusedCongested = c.resendRefusedCongested.load();
    s.ResendNotKept = c.resendNotKept.load();
    s.ResendOverBudget = c.resendOverBudget.load();
  }
  return s;
}

CallEndFigures Calls::takeCallFigures() {
  CallEndFigures e;
  feedback_->stats().reset();
  e.told = regulator_->told();
  regulator_->reset();
  callFeedbackGot_.store(0);
  if (move_) move_->reset();
  e.losses = repair_->losses();
  e.repair = repair_->take();
  stopRepairTimer();
  VideoSendCounters* c = video_ ? &video_->counters() : nullptr;
  if (c) {
    e.resendRefusedCongested = take(c->resendRefusedCongested);
    e.resendNotKept = take(c->resendNotKept);
    e.resendOverBudget = take(c->resendOverBudget);
    e.resent = take(c->resent);
    video_->resetStates();
  }
  reassembler_.Reset();
  e.admitted = receives_.reset();
  if (c) {
    e.sent = take(c->sent);
    e.dropped = take(c->dropped);
    e.keyframes = take(c->keyframes);
    e.keyframesAsked = take(c->keyframesAsked);
    e.framesTooLarge = take(c->framesTooLarge);
    e.keyframesTooLarge = take(c->keyframesTooLarge);
    e.keyframeBytesMax = take(c->keyframeBytesMax);
  }
  e.asksSent = take(asksSent_);
  e.asksGot = take(asksGot_);
  e.sendFailed = take(videoSendFailed_);
  e.tooLarge = take(videoTooLarge_);
  e.audioQueued = take(audio_.sent);
  e.audioDropped = take(audio_.dropped);
  e.audioPeak = take(audio_.queuePeak);
  e.audioReceived = take(audio_.received);
  return e;
}

void Calls::writeSummaries(const CallEndFigures& e) {
  if (uint64_t{e.audioQueued} + e.audioDropped + e.audioReceived != 0) {
    env_.logger->info("call audio summary", {log::uinteger("queued", e.audioQueued),
                                             log::uinteger("dropped_from_queue", e.audioDropped),
                                             log::uinteger("queue_peak", e.audioPeak),
                                             log::uinteger("received", e.audioReceived)});
  }
  const auto& a = e.admitted;
  if (uint64_t{e.sent} + e.dropped + a.delivered + a.late == 0) return;
  const auto& cuts = e.told.cuts;
  const auto& q = e.told.q;
  env_.logger->info("call video summary",
                    {log::uinteger("sent", e.sent),
                     log::uinteger("send_dropped", e.dropped),
                     log::uinteger("keyframe_asks_received", e.asksGot),
                     log::uinteger("shown", a.delivered),
                     log::uinteger("lost", a.lost),
                     log::uinteger("late", a.late),
                     log::uinteger("keyframe_asks_sent", e.asksSent),
                     log::boolean("sender_cannot_be_asked", a.unanswered),
                     log::uinteger("resends_asked", e.repair.nacks),
                     log::uinteger("repaired", e.repair.repaired),
                     log::integer("held_ms", e.repair.heldMs),
                     log::uinteger("fragments_resent", e.resent),
                     log::uinteger("cuts_by_slope", cuts.Slope),
                     log::uinteger("cuts_by_standing_queue", cuts.Standing),
                     log::uinteger("cuts_by_overflow", cuts.Overflow),
                     log::uinteger("cuts_by_loss", cuts.Loss),
                     log::uinteger("cuts_by_own_queue", cuts.OwnQueue),
                     log::integer("video_paused_ms", e.told.pausedMs),
                     log::str("size_at_end", sizeOf(q.step)),
                     log::str("size_lowest", sizeOf(q.lowest)),
                     log::str("size_ceiling", sizeOf(q.best)),
                     log::uinteger("size_fell", q.downs),
                     log::uinteger("size_rose", q.ups),
                     log::uinteger("ceiling_rose", q.capRaises),
                     log::uinteger("keyframes_sent", e.keyframes),
                     log::uinteger("keyframes_asked_for", e.keyframesAsked),
                     log::uinteger("media_send_failed", e.sendFailed),
                     log::uinteger("media_too_large_for_path", e.tooLarge),
                     log::uinteger("frames_too_large", e.framesTooLarge),
                     log::uinteger("keyframes_too_large", e.keyframesTooLarge),
                     log::uinteger("keyframe_bytes_max", e.keyframeBytesMax),
                     log::uinteger("unrepaired", e.losses.unrepaired),
                     log::integer("first_unrepaired_s", wholeSeconds(e.losses.firstUnrepaired)),
                     log::integer("tenth_unrepaired_s", wholeSeconds(e.losses.tenthUnrepaired)),
                     log::uinteger("repair_bypassed_congested", e.losses.bypassed),
                     log::integer("first_bypass_s", wholeSeconds(e.losses.firstBypass)),
                     log::uinteger("resend_refused_congested", e.resendRefusedCongested),
                     log::uinteger("resend_not_kept", e.resendNotKept),
                     log::uinteger("resend_over_budget", e.resendOverBudget)});
}

}  // namespace kandro::client
