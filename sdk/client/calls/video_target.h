// VideoTargetKeeper holds the encoder target that the app polls during a
// call as the app's bitrate ranges start it: the video range sets a target
// of the start bitrate (at most 400,000 bit/s, never below the floor) and the
// ladder step that target affords within the ceiling; the audio range sets
// the audio bitrate. Adapting the target to the link is not done here: until
// that arrives, the target stays where the ranges put it.
//
// Thread safety: every member may be called from any thread (own lock).
#pragma once

#include <mutex>

#include "sdk/client/calls/quality/quality_ladder.h"
#include "sdk/client/calls/quality/send_rate_target.h"

namespace kandro::client {

class VideoTargetKeeper {
 public:
  // Ignored unless 0 < floor <= start <= ceiling.
  void setRange(int floor, int start, int ceiling);
  // Ignored unless bps > 0.
  void setAudioRange(int bps);
  VideoTarget current() const;

 private:
  mutable std::mutex mu_;
  VideoTarget target_;  // guarded by mu_
};

}  // namespace kandro::client
