// The account of PCM scheduled on the call's player and not yet played back:
// admission refuses new buffers while more than 600 ms are outstanding.
//
// Thread safety: every member may be called from any thread; each holds the
// lock for its whole (short) run and takes nothing else.
#pragma once

#include <cstdint>
#include <mutex>

#include "app/media/audio/priority_inheriting_mutex.h"

namespace kandro::media {

class AudioBacklogTracker {
 public:
  static constexpr double kMaxBacklogMs = 600.0;

  // Refuses, leaving the account unchanged, when more than 600 ms are
  // scheduled; otherwise adds frames / sampleRate seconds and accepts (so one
  // admitted buffer may take the account past 600 ms).
  bool admit(int64_t frames, double sampleRate);
  // A scheduled buffer of `ms` finished playing; never below 0.
  void release(double ms);
  void reset();
  double scheduledMs() const;

 private:
  mutable PriorityInheritingMutex lock_;
  double scheduledMs_ = 0;
};

}  // namespace kandro::media
