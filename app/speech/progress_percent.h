// The percentage a speech engine's progress fraction shows as.
#pragma once

#include <cmath>

namespace kandro::speech {

// The percentage of a fraction below 1, truncated toward zero; what is not a
// finite number counts as 0.
inline int percentOf(double fraction) {
  if (!std::isfinite(fraction) || fraction <= 0) return 0;
  return static_cast<int>(std::trunc(fraction * 100));
}

}  // namespace kandro::speech
