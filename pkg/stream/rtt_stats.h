// Round-trip statistics over the controller's ring of samples.
//
// Samples are durations in nanoseconds; a sample of 0 or less is an empty slot
// and is ignored. All arithmetic is integer, with integer division, so the
// results are exact and repeatable. Wide intermediates keep the sums and
// squares of samples that differ by seconds from overflowing.
//
// Thread safety: pure functions over the span they are given.
#pragma once

#include <cstdint>
#include <span>

namespace kandro::stream {

// Mean of the positive samples, or 0 when there is none.
int64_t rttMeanNanos(std::span<const int64_t> samples);

// True when there is at least one positive sample and the population variance
// of the positive samples (squared nanoseconds, each term divided by the count
// before summing) is below one fifth of their mean (nanoseconds). The mean, not
// its square, is the yardstick: a steady path must agree within microseconds.
bool rttIsSteady(std::span<const int64_t> samples);

}  // namespace kandro::stream
