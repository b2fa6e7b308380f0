// VideoReceives: the last check of every complete received video frame
// before the app sees it. A frame not newer than the last one admitted on its
// stream is refused as late; a jump in the frame sequence counts the frames
// skipped as lost, and a jump that does not end in a keyframe asks the sender
// for a keyframe, at most once every 2 s per stream and never for a stream
// whose sender the service said cannot be asked. A gap whose ask was held
// back by the spacing is asked for by the first frame after the spacing ends,
// unless a keyframe came meanwhile: the picture stays broken until one comes
// (the decoder does not conceal), and the keyframe of the earlier ask may
// have been lost in the same burst.
//
// Sequence numbers compare as plain unsigned 32-bit values (no wrap-around).
// The counters cover all streams of one call; `reset` hands them over and
// starts the next call from zero.
//
// Thread safety: every member may be called from any thread; one mutex covers
// each call and nothing else is called while it is held. Loss repair calls
// `admitVideoFrame` while it holds its own lock, so the order is: repair
// lock, then this one, then the call encryption's record lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "internal/concurrency/clock.h"

namespace kandro::client {

class VideoReceives {
 public:
  static constexpr concurrency::Duration kAskSpacing = std::chrono::seconds(2);

  struct Admission {
    bool admit = false;
    // Ask the frame's sender for a keyframe now.
    bool ask = false;
    bool operator==(const Admission&) const = default;
  };
  // `mayAsk`: the service passes keyframe requests on.
  Admission admitVideoFrame(uint32_t stream, uint32_t seq, bool keyframe, bool mayAsk,
                            concurrency::TimePoint now);

  // The service said that `stream`'s sender cannot be asked for keyframes:
  // gaps on it never ask again until the reset.
  void markUnanswered(uint32_t stream);

  struct Counts {
    uint32_t delivered = 0;
    uint32_t lost = 0;
    uint32_t late = 0;
    // Some stream's sender cannot be asked.
    bool unanswered = false;
    bool operator==(const Counts&) const = default;
  };
  Counts counts() const;
  // The counts before the reset; every stream record is dropped.
  Counts reset();

 private:
  struct Stream {
    std::optional<uint32_t> lastSeq;
    std::optional<concurrency::TimePoint> lastAsk;
    // A gap since the last ask or keyframe was held back by the spacing.
    bool askHeldBack = false;
    bool unanswered = false;
  };

  mutable std::mutex mu_;
  std::map<uint32_t, Stream> streams_;  // guarded by mu_
  Counts counts_;                       // guarded by mu_
};

}  // namespace kandro::client
