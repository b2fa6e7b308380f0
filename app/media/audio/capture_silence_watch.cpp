#include "app/media/audio/capture_silence_watch.h"

namespace kandro::media {

bool CaptureSilenceWatch::countNearEmpty() {
  ++run_;
  if (run_ != kWarningPackets || warned_) return false;
  warned_ = true;
  return true;
}

void CaptureSilenceWatch::reset() {
  run_ = 0;
  warned_ = false;
}

}  // namespace kandro::media
