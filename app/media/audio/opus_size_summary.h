// OpusSizeSummary: the sizes of the encoded audio packets sent, summed up
// every 50 packets into one log line (count, smallest, largest, mean).
//
// Thread safety: none; used on the capture engine's owner thread.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace kandro::media {

class OpusSizeSummary {
 public:
  static constexpr int64_t kPackets = 50;

  // Counts one packet of `bytes`; true once the summary is due.
  bool add(int64_t bytes);
  // "opus size histogram (last N frames): min=… max=… mean=…".
  std::string line() const;
  // Starts the next summary.
  void reset();

 private:
  int64_t count_ = 0;
  int64_t min_ = std::numeric_limits<int64_t>::max();
  int64_t max_ = 0;
  int64_t sum_ = 0;
};

}  // namespace kandro::media
