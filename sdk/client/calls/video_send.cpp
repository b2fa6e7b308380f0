// A call's video send: numbering, the size and queue gates, sealing the whole
// frame, cutting it into fragments, keeping sent frames and resending what
// the peer reports missing. Media bodies never reach a log line.
#include "sdk/client/calls/video_send.h"

#include <algorithm>

#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/media_frame.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr uint8_t kKeyframeBit = 0x01;
constexpr uint8_t kLastBit = 0x02;
constexpr size_t kSealOverhead = 16;

size_t fragmentsFor(size_t bytes) {
  return (bytes + kVideoFragmentBytes - 1) / kVideoFragmentBytes;
}

void raiseTo(std::atomic<uint32_t>& counter, uint32_t value) {
  uint32_t seen = counter.load();
  while (seen < value && !counter.compare_exchange_weak(seen, value)) {
  }
}

}  // namespace

std::shared_ptr<VideoSender::State> VideoSender::state(uint32_t stream, bool create) {
  std::lock_guard lk(mapMu_);
  auto it = states_.find(stream);
  if (it != states_.end()) return it->second;
  if (!create) return nullptr;
  return states_.emplace(stream, std::make_shared<State>()).first->second;
}

size_t VideoSender::queueRoom() const {
  const size_t queued = env_.queue.queued();
  return queued >= env_.queue.capacity ? 0 : env_.queue.capacity - queued;
}

Error VideoSender::crowded() const {
  return env_.queue.queued() > env_.queue.capacity / 2 ? ErrVideoQueueFull : ErrVideoKeyframeWanted;
}

Status VideoSender::send(uint32_t stream, uint32_t pts, bool keyframe,
                         std::span<const uint8_t> data) {
  if (data.empty()) return ErrVideoFrameEmpty;
  const uint32_t wire = stream ^ env_.streamSalt;
  const size_t size = data.size() + (env_.crypto.sealing(wire) ? kSealOverhead : 0);
  if (keyframe) raiseTo(counters_.keyframeBytesMax, static_cast<uint32_t>(data.size()));
  const auto s = state(stream, true);

  if (size > kVideoMaxFrameBytes) {
    counters_.framesTooLarge.fetch_add(1);
    if (keyframe) counters_.keyframesTooLarge.fetch_add(1);
    {
      std::lock_guard lk(s->mu);
      s->tooLarge = true;
    }
    if (env_.regulator.frameTooLarge) env_.regulator.frameTooLarge();
    return errors::withCauses(fmt::format("{}: {} bytes > {} max", ErrVideoFrameTooLarge.message(),
                                          size, kVideoMaxFrameBytes),
                              {ErrVideoFrameTooLarge});
  }

  std::lock_guard lk(s->mu);
  // Only a keyframe ends the wait after an oversize frame; the refused frame
  // takes no number.
  if (s->tooLarge && !keyframe) return crowded();
  const uint32_t seq = ++s->seq;
  const size_t count = fragmentsFor(size);
  // After an overflow delta frames are dropped until a keyframe; their
  // numbers stay used, so the peer sees the gap.
  if (s->skipping && !keyframe) {
    counters_.dropped.fetch_add(1);
    return crowded();
  }
  if (queueRoom() < count) {
    if (!keyframe) {
      s->skipping = true;
      counters_.dropped.fetch_add(1);
      return ErrVideoQueueFull;
    }
    // A keyframe makes the frames before it worthless: clear the way for it.
    (void)env_.queue.takeAll();
  }
  s->skipping = false;
  s->tooLarge = false;

  auto body = env_.crypto.seal(wire, true, frame::FrameVideo, seq, pts, data);
  if (!body.ok()) return body.error();
  const KeptFrame sent{seq, pts, keyframe, body->sealed, {}, env_.clock.now()};
  const size_t fragments = fragmentsFor(body->bytes.size());
  for (size_t i = 0; i < fragments; ++i) queueFragment(wire, sent, i, fragments, body->bytes);
  // Frames are kept for resending only once the peer has shown that it
  // reports what it misses.
  if (env_.feedbackGot && env_.feedbackGot() > 0) remember(*s, sent, body->bytes);

  env_.logger->debug(
      "video frame sent",
      {log::uinteger("stream_id", stream), log::uinteger("seq", seq),
       log::boolean("keyframe", keyframe), log::uinteger("fragments", fragments),
       log::uinteger("total_size", body->bytes.size()), log::str("component", "client_media")});
  counters_.sent.fetch_add(1);
  if (keyframe) {
    counters_.keyframes.fetch_add(1);
    if (s->keyframeAsked) {
      counters_.keyframesAsked.fetch_add(1);
      s->keyframeAsked = false;
    }
    return okStatus();
  }
  return s->keyframeAsked ? ErrVideoKeyframeAsked : okStatus();
}

void VideoSender::queueFragment(uint32_t wire, const KeptFrame& f, size_t index, size_t count,
                                std::span<const uint8_t> body) {
  const size_t from = index * kVideoFragmentBytes;
  const auto part = body.subspan(from, std::min(kVideoFragmentBytes, body.size() - from));
  const auto ext = static_cast<uint8_t>((f.keyframe ? kKeyframeBit : 0) |
                                        (index + 1 == count ? kLastBit : 0) | (index << 2));
  frame::FramePtr out = makeMediaFrame(frame::FrameVideo, wire, f.seq, f.pts, f.sealed, ext, part);
  env_.queue.push(std::move(out));
}

void VideoSender::remember(State& s, const KeptFrame& f, std::span<const uint8_t> body) {
  const auto now = env_.clock.now();
  while (!s.sent.empty() && now - s.sent.front().at > kKeepFor) s.sent.pop_front();
  KeptFrame kept = f;
  kept.data.assign(body.begin(), body.end());
  kept.at = now;
  s.sent.push_back(std::move(kept));
}

void VideoSender::resend(uint32_t wire, const std::vector<frame::MediaNackFrame>& entries) {
  const auto s = state(wire ^ env_.streamSalt, false);
  if (!s) return;
  if (env_.regulator.congested && env_.regulator.congested()) {
    counters_.resendRefusedCongested.fetch_add(static_cast<uint32_t>(entries.size()));
    return;
  }
  const uint64_t target = env_.regulator.current ? env_.regulator.current() : 0;
  const double share = static_cast<double>(std::max(target, kResendFloorBitrate)) * 0.1 / 8;

  std::lock_guard lk(s->mu);
  const auto now = env_.clock.now();
  if (!s->resendAt) {
    s->resendBudget = share;
  } else {
    const double elapsed = std::chrono::duration<double>(now - *s->resendAt).count();
    s->resendBudget = std::min(s->resendBudget + elapsed * share, share);
  }
  s->resendAt = now;

  for (const auto& entry : entries) {
    auto kept = std::find_if(s->sent.begin(), s->sent.end(),
                             [&](const KeptFrame& f) { return f.seq == entry.Seq; });
    if (kept == s->sent.end() || now - kept->at > kKeepFor) {
      counters_.resendNotKept.fetch_add(1);
      continue;
    }
    const size_t n = fragmentsFor(kept->data.size());
    std::vector<size_t> picked;
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
      const bool named = entry.Whole || (i < 64 && ((entry.Missing >> i) & 1) != 0) ||
                         (entry.From > 0 && i >= entry.From);
      if (!named) continue;
      picked.push_back(i);
      bytes += std::min(kVideoFragmentBytes, kept->data.size() - i * kVideoFragmentBytes);
    }
    if (picked.empty() || static_cast<double>(bytes) > s->resendBudget ||
        picked.size() > queueRoom()) {
      counters_.resendOverBudget.fetch_add(1);
      continue;
    }
    s->resendBudget -= static_cast<double>(bytes);
    for (size_t i : picked) {
      queueFragment(wire, *kept, i, n, kept->data);
      counters_.resent.fetch_add(1);
    }
  }
}

void VideoSender::keyframeAsked(uint32_t stream) {
  const auto s = state(stream, true);
  std::lock_guard lk(s->mu);
  s->keyframeAsked = true;
}

void VideoSender::resetStates() {
  std::vector<std::shared_ptr<State>> all;
  {
    std::lock_guard lk(mapMu_);
    for (const auto& [id, s] : states_) all.push_back(s);
  }
  for (const auto& s : all) {
    std::lock_guard lk(s->mu);
    s->sent.clear();
    s->resendBudget = 0;
    s->resendAt.reset();
    s->skipping = s->tooLarge = s->keyframeAsked = false;
  }
}

}  // namespace kandro::client
