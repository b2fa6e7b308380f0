// A call's audio: each unit is numbered per stream, sealed with the call's
// key when the call is encrypted, and queued as one frame (type 74: Seq and
// PTS big-endian, then the body; flag 0x20 when sealed). A received unit
// passes the encryption gate of its stream, is opened when sealed (units
// held for their key come first) and goes to the app's audio callback.
// Media bodies never reach a log line.
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/calls/calls.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr uint8_t kSealedFlag = 0x20;
}  // namespace

uint32_t Calls::nextMediaSeq(uint32_t stream) {
  std::lock_guard lk(mediaMu_);
  return ++mediaSeq_[stream];
}

Status Calls::sendAudioFrame(uint32_t stream, uint32_t pts, std::span<const uint8_t> data) {
  if (data.empty()) return errors::make("client: audio frame payload is empty");
  const uint32_t seq = nextMediaSeq(stream);
  const uint32_t wire = stream ^ env_.streamSalt;
  auto body = crypto_.seal(wire, false, frame::FrameAudio, seq, pts, data);
  if (!body.ok()) return body.error();
  std::vector<uint8_t> payload;
  payload.reserve(frame::MediaHeader::kSize + body->bytes.size());
  const auto header = frame::MediaHeader{seq, pts}.encode();
  payload.insert(payload.end(), header.begin(), header.end());
  payload.insert(payload.end(), body->bytes.begin(), body->bytes.end());
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameAudio;
  f->StreamID = wire;
  f->Flags = body->sealed ? kSealedFlag : 0;
  f->Payload = frame::PayloadBytes::copyOf(std::span<const uint8_t>(payload));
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
  const bool sealed = (f.Flags & kSealedFlag) != 0;
  if (sealed) {
    crypto_.expectSealed(f.StreamID);
  } else if (crypto_.refusesClear(f.StreamID)) {
    return;
  }
  if (f.Type == frame::FrameVideo) return;  // video reassembly is not built yet
  audioReceived_.fetch_add(1);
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
  MediaUnit unit{f.StreamID,
                 false,
                 false,
                 frame::FrameAudio,
                 h->Seq,
                 h->PTS,
                 std::vector<uint8_t>(body.begin(), body.end()),
                 env_.clock->now()};
  for (const auto& opened : crypto_.open(std::move(unit))) {
    cb(opened.stream, frame::MediaHeader{opened.seq, opened.pts}, opened.data);
  }
}

}  // namespace kandro::client
