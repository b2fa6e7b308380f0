// The send-rate regulator's estimate of the link's capacity: a smoothed
// throughput seen at cuts, with a normalised variance that tells how far a
// later sample may stray before the estimate is dropped.
//
// Thread safety: a plain value type; the regulator guards it.
#pragma once

namespace kandro::client {

struct LinkEstimate {
  double kbps = 0;     // valid while `known`
  double devKbps = 0;  // normalised variance, within 0.4 to 2.5 once updated
  bool known = false;

  // The estimate's deviation in kbit/s.
  double deviation() const;
  // One throughput sample in kbit/s; a sample far below the estimate drops it
  // first, so the estimate starts again from the sample.
  void note(double sampleKbps);
  void drop() { known = false; }
};

}  // namespace kandro::client
