#include "sdk/client/calls/quality/video_admission.h"

namespace kandro::client {

VideoReceives::Admission VideoReceives::admitVideoFrame(uint32_t stream, uint32_t seq,
                                                        bool keyframe, bool mayAsk,
                                                        concurrency::TimePoint now) {
  std::lock_guard lk(mu_);
  Stream& s = streams_[stream];
  if (s.lastSeq && seq <= *s.lastSeq) {
    ++counts_.late;
    return Admission{false, false};
  }
  const bool gap = s.lastSeq && seq - *s.lastSeq > 1;
  if (gap) counts_.lost += seq - *s.lastSeq - 1;
  s.lastSeq = seq;
  ++counts_.delivered;
  if (keyframe) s.askHeldBack = false;
  const bool wanted = (gap || s.askHeldBack) && !keyframe && mayAsk && !s.unanswered;
  const bool ask = wanted && (!s.lastAsk || now - *s.lastAsk >= kAskSpacing);
  if (ask) s.lastAsk = now;
  s.askHeldBack = wanted && !ask;
  return Admission{true, ask};
}

void VideoReceives::markUnanswered(uint32_t stream) {
  std::lock_guard lk(mu_);
  streams_[stream].unanswered = true;
  counts_.unanswered = true;
}

VideoReceives::Counts VideoReceives::counts() const {
  std::lock_guard lk(mu_);
  return counts_;
}

VideoReceives::Counts VideoReceives::reset() {
  std::lock_guard lk(mu_);
  const Counts before = counts_;
  streams_.clear();
  counts_ = Counts{};
  return before;
}

}  // namespace kandro::client
