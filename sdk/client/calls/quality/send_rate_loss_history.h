// The counts of the peer's recent reports, from which the send-rate regulator
// takes its loss figures (about the last 2 s of reports) and the video rate
// the peer received (about the last 1 s).
//
// Thread safety: a plain value type; the regulator guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "sdk/client/calls/quality/send_rate_report.h"

namespace kandro::client {

struct LossSample {
  int ms = 1;  // the report's interval, at least 1
  uint32_t videoExpected = 0;
  uint32_t videoGot = 0;
  uint32_t audioExpected = 0;
  uint32_t audioGot = 0;
  uint32_t videoBytes = 0;
};

struct SmoothedReport {
  int rateBps = 0;
  double videoLoss = 0;
  double audioLoss = 0;
};

class LossHistory {
 public:
  // Records the report's counts and answers the figures over the kept
  // samples. A report without counts is not recorded and answers its own
  // figures.
  SmoothedReport smooth(const PeerReport& rep);
  void clear() { past_.clear(); }
  size_t size() const { return past_.size(); }

 private:
  std::deque<LossSample> past_;  // oldest first
};

}  // namespace kandro::client
