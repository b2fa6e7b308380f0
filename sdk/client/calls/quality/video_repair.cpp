#include "sdk/client/calls/quality/video_repair.h"

#include <algorithm>
#include <limits>

namespace kandro::client {

using concurrency::Duration;
using concurrency::TimePoint;

RepairPath repairPathFor(bool serverFeedback, uint32_t feedbackReportsGot, bool congested) {
  if (!serverFeedback || feedbackReportsGot == 0) return RepairPath::Direct;
  return congested ? RepairPath::Congested : RepairPath::Repair;
}

frame::MediaFeedback nackFeedback(std::vector<frame::MediaNackFrame> frames) {
  frame::MediaFeedback fb;
  fb.Kind = "nack";
  fb.Frames = std::move(frames);
  return fb;
}

VideoRepair::VideoRepair(Hooks hooks) : hooks_(std::move(hooks)) {}

VideoRepair::Nack VideoRepair::fragment(RepairPath path, uint32_t stream, uint32_t seq,
                                        uint32_t pts, bool keyframe,
                                        std::optional<std::vector<uint8_t>> frame, TimePoint now) {
  if (path != RepairPath::Repair) {
    if (path == RepairPath::Congested) noteBypass(now);
    if (frame) hooks_.deliver(stream, HeldVideoFrame{{seq, pts}, keyframe, std::move(*frame)});
    return {};
  }
  std::lock_guard lk(mu_);
  std::vector<HeldVideoFrame> out;
  Nack nack{stream, {}};
  if (!s_.started || s_.stream != stream) restart(stream, seq, now);
  if (seq < s_.next) {
    // Given up or skipped already; admission decides whether it is still shown.
    if (frame) out.push_back(HeldVideoFrame{{seq, pts}, keyframe, std::move(*frame)});
    handOver(stream, out);
    arm(now);
    return nack;
  }
  s_.newest = std::max(s_.newest, seq);
  if (frame) {
    if (auto a = s_.asked.find(seq); a != s_.asked.end()) {
      const Duration sample = now - a->second;
      s_.asked.erase(a);
      ++s_.repaired;
      s_.roundTrip = s_.roundTrip == Duration::zero() ? sample : (3 * s_.roundTrip + sample) / 4;
    }
    if (keyframe && seq > s_.next) {
      // Nothing before a keyframe is needed to show it: what is held goes on,
      // what is missing is skipped without counting as given up.
      releaseBelow(seq, out);
      s_.asked.erase(s_.asked.begin(), s_.asked.lower_bound(seq));
      s_.next = seq;
    }
    s_.held.insert_or_assign(seq, HeldVideoFrame{{seq, pts}, keyframe, std::move(*frame)});
  }
  settle(now, out);
  if (s_.holdUntil) nack.frames = request(now);
  handOver(stream, out);
  arm(now);
  return nack;
}

VideoRepair::Nack VideoRepair::timeout(TimePoint now) {
  std::lock_guard lk(mu_);
  if (!s_.started) return {};
  std::vector<HeldVideoFrame> out;
  Nack nack{s_.stream, {}};
  if (s_.holdUntil) {
    if (now >= *s_.holdUntil) settle(now, out);
    if (s_.holdUntil) nack.frames = request(now);
  }
  handOver(s_.stream, out);
  arm(now);
  return nack;
}

void VideoRepair::handOver(uint32_t stream, std::vector<HeldVideoFrame>& frames) {
  for (auto& f : frames) hooks_.deliver(stream, std::move(f));
}

void VideoRepair::restart(uint32_t stream, uint32_t seq, TimePoint now) {
  if (!s_.lost.startedAt) s_.lost.startedAt = now;
  s_.stream = stream;
  s_.started = true;
  s_.next = s_.newest = seq;
  s_.held.clear();
  s_.asked.clear();
  s_.holdFrom.reset();
  s_.holdUntil.reset();
}

void VideoRepair::releaseBelow(uint32_t end, std::vector<HeldVideoFrame>& out) {
  auto stop = s_.held.lower_bound(end);
  for (auto it = s_.held.begin(); it != stop; it = s_.held.erase(it)) {
    out.push_back(std::move(it->second));
  }
}

Duration VideoRepair::holdFor(Duration roundTrip) {
  if (roundTrip == Duration::zero()) return kFirstHold;
  return std::clamp(3 * roundTrip / 2, kMinHold, kMaxHold);
}

void VideoRepair::settle(TimePoint now, std::vector<HeldVideoFrame>& out) {
  for (;;) {
    bool moved = false;
    for (auto it = s_.held.find(s_.next); it != s_.held.end(); it = s_.held.find(s_.next)) {
      out.push_back(std::move(it->second));
      s_.held.erase(it);
      ++s_.next;
      moved = true;
    }
    if (moved) endHold(now);
    if (s_.newest <= s_.next) {
      endHold(now);
      return;
    }
    if (!s_.holdUntil) {
      s_.holdFrom = now;
      TimePoint base = now;
      if (auto a = s_.asked.find(s_.next); a != s_.asked.end()) {
        base = a->second;
      } else if (s_.lastNack) {
        base = std::max(now, *s_.lastNack + kNackSpacing);
      }
      s_.holdUntil = base + holdFor(s_.roundTrip);
    }
    if (now < *s_.holdUntil && s_.newest - s_.next <= kMaxOutstanding) return;
    // Give up everything missing up to the first frame that is here (or the
    // newest, still arriving). Held frames are never below `next`, so every
    // number in the range is a missing frame.
    uint32_t target = s_.newest;
    if (!s_.held.empty()) target = std::min(target, s_.held.begin()->first);
    noteUnrepaired(now, target - s_.next);
    endHold(now);
    releaseBelow(target, out);
    s_.asked.erase(s_.asked.begin(), s_.asked.lower_bound(target));
    s_.next = target;
  }
}

std::vector<frame::MediaNackFrame> VideoRepair::request(TimePoint now) {
  std::vector<frame::MediaNackFrame> entries;
  if (s_.lastNack && now - *s_.lastNack < kNackSpacing) {
    s_.askAt = *s_.lastNack + kNackSpacing;
    return entries;
  }
  s_.askAt.reset();
  for (uint32_t seq = s_.next; seq < s_.newest && entries.size() < kNackEntries; ++seq) {
    if (s_.held.contains(seq) || s_.asked.contains(seq)) continue;
    frame::MediaNackFrame e = hooks_.missing(s_.stream, seq);
    e.Seq = seq;
    entries.push_back(e);
    s_.asked.emplace(seq, now);
  }
  if (!entries.empty()) {
    s_.lastNack = now;
    ++s_.nacks;
  }
  return entries;
}

void VideoRepair::endHold(TimePoint now) {
  if (!s_.holdUntil) return;
  s_.heldFor += now - s_.holdFrom.value_or(now);
  s_.holdFrom.reset();
  s_.holdUntil.reset();
}

void VideoRepair::noteUnrepaired(TimePoint now, uint64_t frames) {
  const uint64_t before = s_.lost.unrepaired;
  const uint64_t after = std::min<uint64_t>(before + frames, std::numeric_limits<uint32_t>::max());
  s_.lost.unrepaired = static_cast<uint32_t>(after);
  const Duration offset = now - s_.lost.startedAt.value_or(now);
  if (before < 1 && after >= 1) s_.lost.firstUnrepaired = offset;
  if (before < 10 && after >= 10) s_.lost.tenthUnrepaired = offset;
}

void VideoRepair::noteBypass(TimePoint now) {
  std::lock_guard lk(mu_);
  if (!s_.lost.startedAt) s_.lost.startedAt = now;
  if (s_.lost.bypassed == 0) s_.lost.firstBypass = now - *s_.lost.startedAt;
  ++s_.lost.bypassed;
}

void VideoRepair::arm(TimePoint now) {
  if (!s_.holdUntil || !hooks_.arm) return;
  TimePoint due = *s_.holdUntil;
  if (s_.askAt && *s_.askAt < due) due = *s_.askAt;
  hooks_.arm(std::max(due - now, kMinTimerDelay));
}

RepairLosses VideoRepair::losses() const {
  std::lock_guard lk(mu_);
  return s_.lost;
}

RepairCounts VideoRepair::countsLocked() const {
  return RepairCounts{s_.nacks, s_.repaired,
                      std::chrono::duration_cast<std::chrono::milliseconds>(s_.heldFor).count()};
}

Duration VideoRepair::roundTrip() const {
  std::lock_guard lk(mu_);
  return s_.roundTrip;
}

RepairCounts VideoRepair::counts() const {
  std::lock_guard lk(mu_);
  return countsLocked();
}

RepairCounts VideoRepair::take() {
  std::lock_guard lk(mu_);
  const RepairCounts out = countsLocked();
  s_ = State{};
  return out;
}

}  // namespace kandro::client
