// A call's media: each audio unit is numbered per stream, sealed with the
// call's key when the call is encrypted, and queued as one frame (type 74:
// Seq and PTS big-endian, then the body; flag 0x20 when sealed); video frames
// go through the video sender (video_send.h). A received unit passes the
// encryption gate of its stream; audio is opened when sealed (units held for
// their key come first) and goes to the app's audio callback; video fragments
// are joined into frames, pass loss repair and receive admission
// (call_video_receive.cpp), are opened and go to the app's video callback.
// Media
// bodies never reach a log line.
#include <algorithm>

#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/calls/media_frame.h"

namespace kandro::client {

namespace log = kandro::logger;

uint32_t Calls::nextMediaSeq(uint32_t stream) {
  std::lock_guard lk(mediaMu_);
  return ++mediaSeq_[stream];
}

Status Calls::sendAudioFrame(uint32_t stream, uint32_t pts, std::span<const uint8_t> data) {
  if (data.empty()) return ErrAudioFrameEmpty;
  const uint32_t seq = nextMediaSeq(stream);
  const uint32_t wire = stream ^ env_.streamSalt;
  auto body = crypto_.seal(wire, false, frame::FrameAudio, seq, pts, data);
  if (!body.ok()) return body.error();
  frame::FramePtr f =
      makeMediaFrame(frame::FrameAudio, wire, seq, pts, body->sealed, 0, body->bytes);
  return escalations_->queueMedia(std::move(f));
}

void Calls::OnAudioFrame(AudioHandler h) {
  std::lock_guard lk(mediaMu_);
  onAudio_ = std::move(h);
}

void Calls::handleMediaFrame(const frame::Frame& f) {
  const auto payload = f.Payload.bytes();
  const auto h = frame::MediaHeader::decode(payload);
  if (!h) return;
  if (f.Type != frame::FrameAudio && f.Type != frame::FrameVideo) return;
  const auto body = payload.subspan(frame::MediaHeader::kSize);
  const bool sealed = (f.Flags & kSealedMediaFlag) != 0;
  if (sealed) {
    crypto_.expectSealed(f.StreamID);
  } else if (crypto_.refusesClear(f.StreamID)) {
    return;
  }
  if (f.Type == frame::FrameVideo) {
    handleVideoFragment(f, *h, body);
    return;
  }
  audio_.received.fetch_add(1);
  noteAudioArrival(f.StreamID, *h);
  AudioHandler cb;
  {
    std::lock_guard lk(mediaMu_);
    cb = onAudio_;
  }
  if (!cb) {
    env_.logger->warn("handleMediaFrame: onAudioFrame callback is nil — dropping audio frame",
                      {log::str("component", "client_media")});
    return;
  }
  if (!sealed) {
    cb(f.StreamID, *h, body);
    return;
  }
  openAndHand(MediaUnit{f.StreamID, false, false, frame::FrameAudio, h->Seq, h->PTS,
                        std::vector<uint8_t>(body.begin(), body.end()), env_.clock->now()});
}

void Calls::openAndHand(MediaUnit unit) {
  AudioHandler audio;
  VideoHandler video;
  {
    std::lock_guard lk(mediaMu_);
    audio = onAudio_;
    video = onVideo_;
  }
  // A stream's held units may be of the other kind than the one that
  // released them: each goes to its own callback.
  for (const auto& opened : crypto_.open(std::move(unit))) {
    const frame::MediaHeader h{opened.seq, opened.pts};
    if (opened.video) {
      if (video) video(opened.stream, h, opened.keyframe, opened.data);
    } else if (audio) {
      audio(opened.stream, h, opened.data);
    }
  }
}

// --- video ---

void Calls::wireVideo(VideoSendQueue queue) {
  VideoSendEnv e{crypto_, *env_.clock, env_.logger, env_.streamSalt, std::move(queue), {}, {}};
  e.regulator.frameTooLarge = [this] { regulator_->frameTooLarge(); };
  e.regulator.congested = [this] { return regulator_->congested(); };
  e.regulator.current = [this] {
    return static_cast<uint64_t>(std::max(0, regulator_->current().BitrateBps));
  };
  e.feedbackGot = [this] { return callFeedbackGot_.load(); };
  video_ = std::make_unique<VideoSender>(std::move(e));
}

Status Calls::sendVideoFrame(uint32_t stream, uint32_t pts, bool keyframe,
                             std::span<const uint8_t> data) {
  return video_->send(stream, pts, keyframe, data);
}

void Calls::OnVideoFrame(VideoHandler h) {
  std::lock_guard lk(mediaMu_);
  onVideo_ = std::move(h);
}

void Calls::handleVideoFragment(const frame::Frame& f, const frame::MediaHeader& h,
                                std::span<const uint8_t> body) {
  noteVideoFragment(f.StreamID, h, f.Ext, body.size());
  auto whole = reassembler_.AddFragment(f.StreamID, h.Seq, f.Ext,
                                        std::vector<uint8_t>(body.begin(), body.end()));
  repairVideo(f.StreamID, h, std::move(whole));
}

void Calls::deliverOpened(uint32_t wire, const frame::MediaHeader& h, bool keyframe,
                          std::vector<uint8_t> bytes) {
  if (crypto_.expectsSealed(wire)) {
    openAndHand(MediaUnit{wire, true, keyframe, frame::FrameVideo, h.Seq, h.PTS, std::move(bytes),
                          env_.clock->now()});
    return;
  }
  VideoHandler cb;
  {
    std::lock_guard lk(mediaMu_);
    cb = onVideo_;
  }
  if (cb) cb(wire, h, keyframe, bytes);
}

}  // namespace kandro::client
