// The video quality ladder: five frame sizes, largest first, each with the
// video bitrate it is made for, and the state that picks the size of the
// call's outgoing video from the send-rate regulator's target. A size falls
// at once when the target drops under 60 % of its rate; it rises only after
// 3 s at the current size, without overuse, and only to a size whose rate the
// target covers at 85 %. A ceiling step follows every fall and climbs back one
// step per 180 s of calm with the target at the ceiling step's full rate.
//
// Thread safety: the table functions are pure. `Quality` is a plain record;
// its owner (the regulator) guards it with its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"

namespace kandro::client {

struct LadderStep {
  int width = 0;
  int height = 0;
  int bps = 0;  // the video bitrate the size is made for
};

// Index 0 is the largest size. The last step also halves the frame rate.
inline constexpr std::array<LadderStep, 5> kQualityLadder{{
    {1280, 720, 1'200'000},
    {960, 540, 700'000},
    {640, 480, 450'000},
    {480, 360, 250'000},
    {352, 288, 120'000},
}};
inline constexpr int kLastLadderStep = static_cast<int>(kQualityLadder.size()) - 1;
// The lowest video bitrate the app is handed for its range.
inline constexpr int kVideoBitrateFloor = 60'000;
// The ceiling for camera frames of the largest step's size or more.
inline constexpr int kVideoTopCeilingBps = 2'000'000;

// The video bitrate ceiling for a camera frame size: 2,000,000 when the
// camera is at least as large as step 0, else the rate of the first step it
// covers, else the rate of the last step.
int VideoQualityCeilingBps(int width, int height);
// (width, height) of a step; (0, 0) outside the ladder.
std::pair<int, int> VideoQualityStepSize(int step);

// The first step from `from` (before the last) whose rate the target covers
// at 85 %; the last step when none is.
int stepFor(int from, double target);

// The ladder state of one call. After a reset every field is zero, so the
// step, the lowest step and the ceiling step all point at step 0.
struct Quality {
  int step = 0;  // the size the encoder should use
  int best = 0;  // the largest step the regulator's ceiling allows
  int cap = 0;   // the largest step allowed now; never larger than `best`
  concurrency::TimePoint changedAt{};
  std::optional<concurrency::TimePoint> steadySince;  // calm at the ceiling step since
  uint32_t downs = 0;
  uint32_t ups = 0;
  uint32_t capRaises = 0;
  int lowest = 0;  // the smallest size (largest index) reached

  bool operator==(const Quality&) const = default;
};

// A step change, for the "video size" log line. `from` is -1 when the call
// begins.
struct StepChange {
  int from = -1;
  std::string_view why;
};

// What the ladder reads of the regulator when it fits the size.
struct LadderInputs {
  double target = 0;   // video target, bit/s
  bool over = false;   // the last report showed overuse
  bool heavy = false;  // the last report showed heavy video loss
  bool paused = false;
  concurrency::TimePoint now{};
};

// The state at the start of video regulation, for the regulator's ceiling and
// starting target.
Quality startQuality(int ceiling, double target, concurrency::TimePoint now);
// One fitting step: ceiling recovery, then a fall or a rise. Nothing while the
// target is 0. Returns the change when the step moved.
std::optional<StepChange> fitQuality(Quality& q, const LadderInputs& in);
// An encoded frame was too large to send: step and ceiling step go one step
// down at once. Nothing when the target is 0 or at the last step.
std::optional<StepChange> stepDownForLargeFrame(Quality& q, double target,
                                                concurrency::TimePoint now);

// The "video size" line at info level for a change of `q`'s step.
void logStepChange(logger::Logger& log, const Quality& q, double target, const StepChange& c);

}  // namespace kandro::client
