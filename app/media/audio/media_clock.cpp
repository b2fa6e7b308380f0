#include "app/media/audio/media_clock.h"

#include <time.h>

namespace kandro::media {

double SystemMediaClock::nowMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace kandro::media
