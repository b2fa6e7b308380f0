// Media feedback on the client: the peer's audio and video are measured
// while the server announced "media_feedback", and the report that falls due
// goes to the peer (frame 79, the binary report after the JSON head); the
// peer's reports about our media drive the send-rate regulator, whose target
// reaches the video sender and the app's encoder, and the peer's NACKs have
// our kept fragments resent.
#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/calls/quality/media_feedback_peer.h"

namespace kandro::client {

void Calls::noteAudioArrival(uint32_t wire, const frame::MediaHeader& h) {
  if (!env_.serverFeedback || !env_.serverFeedback()) return;
  sendReport(feedback_->onAudio(wire, h.Seq, h.PTS, env_.clock->now(), env_.clock->unixNanos()));
}

void Calls::noteVideoFragment(uint32_t wire, const frame::MediaHeader& h, uint8_t ext,
                              size_t size) {
  if (!env_.serverFeedback || !env_.serverFeedback()) return;
  sendReport(feedback_->onVideoFragment(wire, h.Seq, ext, size, env_.clock->now()));
}

void Calls::sendReport(const std::optional<TakenReport>& taken) {
  if (!taken) return;
  // Our own measure of the media coming in.
  noteCallDelay(taken->report.DelayOverMs, true, taken->report.IntervalMs);
  sendMediaFeedback(taken->report, taken->stream);
}

void Calls::sendMediaFeedback(const frame::MediaFeedback& fb, uint32_t stream) {
  const auto leg = legs_.only();
  if (!leg) return;
  auto payload = feedbackPayload(leg->roomID, stream, fb);
  if (!payload.ok()) return;
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameMediaFeedback;
  f->Flags = 2;  // priority 2
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(std::span<const uint8_t>(*payload));
  sendControl(leg->stream, std::move(f), true);
}

void Calls::handleMediaFeedback(const frame::Frame& f) {
  const auto asked =
      readPeerFeedback(f.Payload.bytes(), [this](uint32_t wire) { return legs_.has(wire); });
  if (const auto* nack = std::get_if<PeerNack>(&asked)) {
    resendVideo(nack->stream, nack->frames);
  } else if (const auto* rep = std::get_if<PeerReportReceived>(&asked)) {
    callFeedbackGot_.fetch_add(1);
    // The peer's measure of our media.
    noteCallDelay(rep->delayOverMs, false, rep->intervalMs);
    regulator_->onReport(rep->report);
  }
}

VideoTarget Calls::videoTarget() {
  if (video_) regulator_->onOwnQueue(video_->counters().dropped.load());
  return regulator_->current();
}

}  // namespace kandro::client
