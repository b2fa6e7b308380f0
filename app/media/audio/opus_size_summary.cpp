#include "app/media/audio/opus_size_summary.h"

#include <algorithm>

#include <fmt/format.h>

namespace kandro::media {

bool OpusSizeSummary::add(int64_t bytes) {
  ++count_;
  min_ = std::min(min_, bytes);
  max_ = std::max(max_, bytes);
  sum_ += bytes;
  return count_ >= kPackets;
}

std::string OpusSizeSummary::line() const {
  return fmt::format("opus size histogram (last {} frames): min={} max={} mean={:.1f}", count_,
                     min_, max_, static_cast<double>(sum_) / static_cast<double>(count_));
}

void OpusSizeSummary::reset() {
  count_ = 0;
  min_ = std::numeric_limits<int64_t>::max();
  max_ = 0;
  sum_ = 0;
}

}  // namespace kandro::media
