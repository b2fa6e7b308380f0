#include "sdk/client/calls/quality/send_rate_link.h"

#include <algorithm>
#include <cmath>

namespace kandro::client {

double LinkEstimate::deviation() const { return std::sqrt(devKbps * kbps); }

void LinkEstimate::note(double sampleKbps) {
  if (known && kbps - 3 * deviation() > sampleKbps) known = false;
  if (known) {
    kbps = 0.95 * kbps + 0.05 * sampleKbps;
  } else {
    kbps = sampleKbps;
    known = true;
  }
  const double error = kbps - sampleKbps;
  devKbps = 0.95 * devKbps + 0.05 * error * error / std::max(kbps, 1.0);
  devKbps = std::clamp(devKbps, 0.4, 2.5);
}

}  // namespace kandro::client
