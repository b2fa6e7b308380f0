#include "sdk/client/calls/quality/media_feedback_video.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kandro::client {
namespace {

constexpr auto kSettleAfter = std::chrono::milliseconds(250);

}  // namespace

void FeedbackVideo::noteFragment(uint32_t seq, uint8_t ext, concurrency::TimePoint now) {
  if (!seen_ || uint64_t{seq} > uint64_t{max_} + kRing) {
    frames_ = {};
    max_ = seq;
    closedTo_ = int64_t{seq} - 1;
    seen_ = true;
  }
  // Late, or of a frame already counted.
  if (int64_t{seq} <= closedTo_) return;
  max_ = std::max(max_, seq);
  Frame* f = &frames_[seq % kRing];
  if (!(f->used && f->seq == seq)) {
    settle(now);
    // An older frame still open there is counted before it gives way.
    if (f->used && f->seq < seq && int64_t{f->seq} > closedTo_) sweep(f->seq);
    *f = Frame{seq, now, 0, 0, true, false};
  }
  if (f->closed) return;
  if (f->got < UINT8_MAX) f->got += 1;
  if (ext & 0x02) f->size = static_cast<uint8_t>((ext >> 2) + 1);
  if (f->size != 0 && f->got >= f->size) close(*f, f->size);
}

void FeedbackVideo::settle(concurrency::TimePoint now) {
  if (!seen_) return;
  int64_t upTo = closedTo_;
  for (const auto& f : frames_) {
    if (f.used && int64_t{f.seq} > closedTo_ && now - f.firstAt >= kSettleAfter) {
      upTo = std::max(upTo, int64_t{f.seq});
    }
  }
  sweep(upTo);
}

void FeedbackVideo::close(Frame& f, uint32_t n) {
  perFrame_ = perFrame_ == 0 ? n : perFrame_ + (n - perFrame_) / 8;
  expected_ += n;
  packets_ += std::min<uint32_t>(f.got, n);
  f.closed = true;
}

void FeedbackVideo::sweep(int64_t upTo) {
  for (int64_t s = closedTo_ + 1; s <= upTo; ++s) {
    Frame& f = frames_[static_cast<uint64_t>(s) % kRing];
    if (f.used && int64_t{f.seq} == s) {
      if (f.closed) continue;
      if (f.size != 0) {
        close(f, f.size);
        continue;
      }
      // Its last fragment never came: the larger of what came and the
      // average frame; the average learns only from complete frames.
      const uint32_t n =
          std::max<uint32_t>(f.got, static_cast<uint32_t>(std::floor(perFrame_ + 0.5)));
      expected_ += n;
      packets_ += std::min<uint32_t>(f.got, n);
      f.closed = true;
    } else {
      const double x = perFrame_ + carry_;
      expected_ += static_cast<uint32_t>(std::floor(x));
      carry_ = x - std::floor(x);
    }
  }
  closedTo_ = std::max(closedTo_, upTo);
}

}  // namespace kandro::client
