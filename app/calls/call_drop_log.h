// `CallDropLog`: the rate-limited report of one kind of dropped call media
// (stale audio, stale video, audio over the playback budget). The first drop
// after a reset gives a line at once; later drops give at most one line per
// second, which then says how many drops it stands for.
//
// Thread safety: every member may be called from any thread (one lock).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include <QString>

namespace kandro::calls {

class CallDropLog {
 public:
  // Counts one drop at `nowSeconds` (a monotonic clock); answers the line to
  // log when one is due — `makeLine()` followed, when it stands for more than
  // this drop, by " (n since the last such line)" — or none. `makeLine` runs
  // only when a line is due.
  std::optional<QString> record(double nowSeconds, const std::function<QString()>& makeLine);
  // Drops since the last reset.
  int64_t total() const;
  // Forgets the counts and the time of the last line.
  void reset();

 private:
  mutable std::mutex lock_;
  int64_t pending_ = 0;
  double lastLine_ = -std::numeric_limits<double>::infinity();
  int64_t total_ = 0;
};

}  // namespace kandro::calls
