#include "sdk/client/calls/quality/media_feedback_peer.h"

#include <algorithm>
#include <limits>

namespace kandro::client {
namespace {

int clampInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double fraction(uint32_t part, uint32_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

PeerReport reportOf(const frame::MediaFeedback& fb) {
  PeerReport r;
  r.usage = static_cast<LinkUsage>(fb.Usage);
  r.overMs = fb.DelayOverMs;
  r.intervalMs = clampInt(fb.IntervalMs);
  if (fb.VideoPacketsExpected > 0) {
    if (fb.VideoPackets < fb.VideoPacketsExpected) {
      r.videoLoss = fraction(fb.VideoPacketsExpected - fb.VideoPackets, fb.VideoPacketsExpected);
    }
  } else if (uint64_t frames = uint64_t{fb.VideoReceived} + fb.VideoLost; frames > 0) {
    r.videoLoss = static_cast<double>(fb.VideoLost) / static_cast<double>(frames);
  }
  if (fb.AudioReceived < fb.AudioExpected) {
    r.audioLoss = fraction(fb.AudioExpected - fb.AudioReceived, fb.AudioExpected);
  }
  if (fb.IntervalMs > 0) r.rateBps = clampInt(int64_t{fb.VideoBytes} * 8000 / fb.IntervalMs);
  r.videoExpected = fb.VideoPacketsExpected;
  r.videoGot = fb.VideoPackets;
  r.audioExpected = fb.AudioExpected;
  r.audioGot = fb.AudioReceived;
  r.videoBytes = fb.VideoBytes;
  return r;
}

PeerFeedback readPeerFeedback(std::span<const uint8_t> payload,
                              const std::function<bool(uint32_t)>& sendsStream) {
  const auto head = frame::MediaFeedbackHead(payload);
  if (!head) return {};
  const uint32_t stream = head->Header.StreamID;
  if (!sendsStream || !sendsStream(stream)) return {};
  auto fb = frame::DecodeMediaFeedback(head->Body);
  if (!fb) return {};
  if (fb->Kind == "nack") return PeerNack{stream, std::move(fb->Frames)};
  if (fb->Kind == "report") {
    return PeerReportReceived{stream, fb->DelayOverMs, fb->IntervalMs, reportOf(*fb)};
  }
  return {};
}

Result<std::vector<uint8_t>> feedbackPayload(std::string_view roomId, uint32_t stream,
                                             const frame::MediaFeedback& fb) {
  if (fb.Kind == "report") return frame::EncodeMediaReport(roomId, stream, fb);
  return frame::EncodeMediaFeedback(roomId, stream, fb);
}

}  // namespace kandro::client
