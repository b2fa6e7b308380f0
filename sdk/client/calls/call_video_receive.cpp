// The receive side of call video quality on the client: every received video
// fragment goes through reassembly, loss repair and receive admission before
// the app's video callback sees its frame; a gap in the shown frames asks the
// sender for a keyframe (frame 78), frames still missing are asked for again
// as NACK feedback, and the repair's one timer runs on the client's
// TimerQueue. A keyframe request of the peer marks our video send state.
#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/calls/quality/keyframe_request.h"

namespace kandro::client {

namespace {

frame::FramePtr controlFrame(frame::FrameType type, std::span<const uint8_t> payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = 2;  // high priority
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

}  // namespace

Calls::Calls(CallsEnv env) : env_(std::move(env)), crypto_(*env_.clock), reassembler_(env_.logger) {
  repair_ = std::make_unique<VideoRepair>(VideoRepair::Hooks{
      [this](uint32_t stream, uint32_t seq) {
        const auto m = reassembler_.missing(stream, seq);
        return frame::MediaNackFrame{seq, m.missing, m.from, m.whole};
      },
      [this](uint32_t stream, HeldVideoFrame f) { deliverVideo(stream, std::move(f)); },
      [this](concurrency::Duration delay) { armRepairTimer(delay); }});
  feedback_ = std::make_unique<MediaFeedbackReporter>(nullptr, [this] {
    const auto c = receives_.counts();
    return VideoFrameCounts{c.delivered, c.lost};
  });
  regulator_ = std::make_unique<VideoRegulator>(*env_.clock, env_.logger);
}

void Calls::repairVideo(uint32_t wire, const frame::MediaHeader& h,
                        std::optional<VideoReassembler::Frame> whole) {
  const bool serverFeedback = env_.serverFeedback && env_.serverFeedback();
  const RepairPath path =
      repairPathFor(serverFeedback, callFeedbackGot_.load(), feedback_->stats().congested());
  const bool keyframe = whole && whole->keyframe;
  std::optional<std::vector<uint8_t>> bytes;
  if (whole) bytes = std::move(whole->bytes);
  auto nack =
      repair_->fragment(path, wire, h.Seq, h.PTS, keyframe, std::move(bytes), env_.clock->now());
  if (!nack.frames.empty()) sendMediaFeedback(nackFeedback(std::move(nack.frames)), nack.stream);
}

void Calls::repairTimeout() {
  // The id of this run stays in repairTimer_ until the next arm: cancelling
  // a timer that already ran does nothing.
  auto nack = repair_->timeout(env_.clock->now());
  if (!nack.frames.empty()) sendMediaFeedback(nackFeedback(std::move(nack.frames)), nack.stream);
}

void Calls::armRepairTimer(concurrency::Duration delay) {
  std::lock_guard lk(repairTimerMu_);
  if (repairTimer_ != 0) env_.timers.cancel(repairTimer_);
  repairTimer_ = env_.timers.schedule(delay, [this] { repairTimeout(); });
}

void Calls::stopRepairTimer() {
  std::lock_guard lk(repairTimerMu_);
  if (repairTimer_ != 0) env_.timers.cancel(repairTimer_);
  repairTimer_ = 0;
}

void Calls::deliverVideo(uint32_t wire, HeldVideoFrame f) {
  const bool mayAsk = env_.serverKeyframes && env_.serverKeyframes();
  const auto admitted =
      receives_.admitVideoFrame(wire, f.h.Seq, f.keyframe, mayAsk, env_.clock->now());
  if (admitted.ask) requestKeyframe(wire);
  if (!admitted.admit) return;
  bool listening = false;
  {
    std::lock_guard lk(mediaMu_);
    listening = static_cast<bool>(onVideo_);
  }
  if (listening) deliverOpened(wire, f.h, f.keyframe, std::move(f.payload));
}

void Calls::requestKeyframe(uint32_t stream) {
  if (!env_.serverKeyframes || !env_.serverKeyframes()) return;
  const auto leg = legs_.only();
  if (!leg) return;
  auto payload = keyframeRequestPayload(leg->roomID, stream);
  if (!payload.ok()) return;
  asksSent_.fetch_add(1);
  sendControl(
      leg->stream,
      controlFrame(frame::FrameKeyframeRequest,
                   std::span(reinterpret_cast<const uint8_t*>(payload->data()), payload->size())),
      false);
}

void Calls::handleKeyframeRequest(const frame::Frame& f) {
  const auto read = readKeyframeRequest(f.Payload.text());
  switch (read.action) {
    case KeyframeRequestRead::Action::Ignore:
      return;
    case KeyframeRequestRead::Action::MarkUnanswered:
      receives_.markUnanswered(read.stream);
      return;
    case KeyframeRequestRead::Action::SendKeyframe:
      // The sender is told before the ask is counted: whoever sees the count
      // sees the sender's next frame say that a keyframe was asked for.
      if (video_ && video_->hasState(read.stream ^ env_.streamSalt)) {
        video_->keyframeAsked(read.stream ^ env_.streamSalt);
      }
      asksGot_.fetch_add(1);
      return;
  }
}

void Calls::sendControl(uint32_t wire, frame::FramePtr f, bool apart) {
  auto media = escalations_ ? escalations_->mediaTransport(wire) : nullptr;
  const std::string mode = escalations_ ? escalations_->mainMode() : std::string();
  if (media && mode != "ws" && mode != "grpc") {
    auto shared = std::shared_ptr<frame::Frame>(
        f.release(), [](frame::Frame* p) { frame::PutFrame(frame::FramePtr(p)); });
    auto turn = media->takeTurn();
    (void)env_.spawn("sendViaEscalation", [this, media, shared, turn] {
      (void)escalations_->sendVia(media, *shared, turn.get());
    });
    return;
  }
  if (apart && env_.sendApart && env_.sendApart(*f)) return;
  if (escalations_) (void)escalations_->sendMain(std::move(f));
}

}  // namespace kandro::client
