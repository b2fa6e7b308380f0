// A receive side for repair tests on a manual clock: the real reassembler,
// loss repair and receive admission joined as the call part joins them, with
// the repair timer kept as a due time that the test fires by hand.
//
// Thread safety: none; one test thread drives it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "sdk/client/calls/quality/video_admission.h"
#include "sdk/client/calls/quality/video_repair.h"
#include "sdk/client/calls/video_reassembler.h"

namespace kandro::client::testsupport {

inline uint8_t fragmentExt(uint8_t index, bool last, bool keyframe) {
  return static_cast<uint8_t>(index << 2 | (last ? 0x02 : 0) | (keyframe ? 0x01 : 0));
}

class RepairRig {
 public:
  struct Shown {
    uint32_t seq;
    std::vector<uint8_t> bytes;
  };

  concurrency::ManualClock clock;
  const concurrency::TimePoint t0 = clock.now();
  VideoReassembler reassembler{std::make_shared<logger::SilentLogger>()};
  VideoReceives admission;
  // Frames handed on by repair, in order, before admission.
  std::vector<uint32_t> delivered;
  std::vector<Shown> shown;
  // Times admission asked for a keyframe.
  std::vector<concurrency::TimePoint> asks;
  std::optional<concurrency::TimePoint> due;
  VideoRepair repair{VideoRepair::Hooks{
      [this](uint32_t stream, uint32_t seq) {
        const auto m = reassembler.missing(stream, seq);
        return frame::MediaNackFrame{seq, m.missing, m.from, m.whole};
      },
      [this](uint32_t stream, HeldVideoFrame f) {
        delivered.push_back(f.h.Seq);
        const auto a = admission.admitVideoFrame(stream, f.h.Seq, f.keyframe, true, clock.now());
        if (a.ask) asks.push_back(clock.now());
        if (a.admit) shown.push_back(Shown{f.h.Seq, std::move(f.payload)});
      },
      [this](concurrency::Duration d) { due = clock.now() + d; }}};

  void at(concurrency::Duration sinceStart) { clock.advance(t0 + sinceStart - clock.now()); }

  // One received fragment through reassembly and repair.
  VideoRepair::Nack fragment(uint32_t stream, uint32_t seq, uint8_t ext, std::vector<uint8_t> bytes,
                             RepairPath path = RepairPath::Repair) {
    auto whole = reassembler.AddFragment(stream, seq, ext, std::move(bytes));
    std::optional<std::vector<uint8_t>> frame;
    bool keyframe = (ext & 0x01) != 0;
    if (whole) {
      keyframe = whole->keyframe;
      frame = std::move(whole->bytes);
    }
    return repair.fragment(path, stream, seq, seq * 33, keyframe, std::move(frame), clock.now());
  }

  // The repair timer runs at its due time.
  VideoRepair::Nack fireTimer() {
    clock.advance(*due - clock.now());
    due.reset();
    return repair.timeout(clock.now());
  }
};

}  // namespace kandro::client::testsupport
