// VideoRegulator: decides, during a call, how many bits per second the app's
// video and audio encoders should produce, whether video pauses and which
// frame size it uses, from the peer's reports about the media it receives
// from us.
//
// An additive-increase, multiplicative-decrease control driven by the
// receiver's delay trend verdict and its loss and standing-delay figures:
// slow start (+50 % per 2 s) until the first cut or the ceiling; far from
// any capacity estimate +8 % per second, near it about one packet per
// response time; on overuse a cut to 85 % of the measured throughput, deeper
// for a standing queue; cuts for heavy loss, for our own send queue's drops
// and for a change of path; video pauses (4 s, doubling to 32 s within a
// 64 s back-off) under sustained congestion at the floor; audio gives way
// only when video is already at its floor. The quality ladder runs inside.
//
// Time comes from the clock handed in; reports carry their own interval, so
// the report-driven parts follow report time, not the clock.
//
// Thread safety: every member may be called from any thread; one lock covers
// each operation whole, including the ladder's log line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "sdk/client/calls/quality/quality_ladder.h"
#include "sdk/client/calls/quality/send_rate_link.h"
#include "sdk/client/calls/quality/send_rate_loss_history.h"
#include "sdk/client/calls/quality/send_rate_report.h"
#include "sdk/client/calls/quality/send_rate_target.h"

namespace kandro::client {

enum class RateState : uint8_t { Hold = 0, Increase = 1 };

// Cuts of the video target by cause.
struct RegulatorCuts {
  uint32_t Slope = 0;     // the receiver's delay detector reported overuse
  uint32_t Standing = 0;  // a standing queue at the receiver
  uint32_t Overflow = 0;  // video loss above 2 % with a standing delay above 100 ms
  uint32_t Loss = 0;      // heavy video loss alone
  uint32_t OwnQueue = 0;  // our own send queue dropped video

  bool operator==(const RegulatorCuts&) const = default;
};

// What the call statistics read of the regulator.
struct RegulatorTold {
  RegulatorCuts cuts;
  int64_t pausedMs = 0;  // total time video spent paused in the call
  Quality q;
};

class VideoRegulator {
 public:
  explicit VideoRegulator(concurrency::Clock& clock = concurrency::Clock::system(),
                          std::shared_ptr<logger::Logger> log = logger::S());
  VideoRegulator(const VideoRegulator&) = delete;
  VideoRegulator& operator=(const VideoRegulator&) = delete;

  // Starts video regulation at min(start, 400,000), never below the floor.
  // Ignored unless 0 < floor <= start <= ceiling. A second call keeps the
  // link estimate, the pause, the cut counts and the loss history.
  void setRange(int floor, int start, int ceiling);
  // Starts audio regulation at `bps`, which is also its ceiling. Ignored
  // unless bps > 0.
  void setAudioRange(int bps);
  // One of the peer's reports about our media. Ignored while neither range
  // is set.
  void onReport(const PeerReport& rep);
  // The call's media moved to another path: the target drops to 85 %, the
  // estimate and the congestion marks are forgotten. No cut is counted.
  void linkChanged();
  // The last report showed a deep queue or heavy loss; resends wait.
  bool congested() const;
  // The call's running count of video frames our send queue refused; a rise
  // since the last call cuts the target once. A count that fell (cleared at
  // call end) only resynchronises.
  void onOwnQueue(uint32_t drops);
  // The encoder target now (time-driven growth and the ladder run first).
  VideoTarget current();
  // An encoded frame was larger than a call may send: one size smaller.
  void frameTooLarge();
  RegulatorTold told() const;
  // Back to idle: both ranges, the targets, the estimate, the pause, the
  // cuts, the loss history and the ladder.
  void reset();

 private:
  concurrency::TimePoint now() const { return clock_.now(); }
  void rise();
  void increase(double dtMs, double carried);
  void decrease(double rate, int overMs, bool standing);
  void clamp();
  bool standingQueue(int overMs, double dt);
  void pause(double dt, bool force, bool atFloor);
  void fit();
  void note(const std::optional<StepChange>& change);

  concurrency::Clock& clock_;
  std::shared_ptr<logger::Logger> log_;
  mutable std::mutex mu_;
  // Everything below is guarded by mu_.
  int floor_ = 0;
  int start_ = 0;
  int ceiling_ = 0;
  double target_ = 0;  // 0: video regulation has not started
  RateState state_ = RateState::Hold;
  bool slowStart_ = false;
  LinkEstimate link_;
  double congestedMs_ = 0;  // report time at the floor under overuse or heavy loss
  double pausedMs_ = 0;     // remaining pause; > 0 means paused
  double pauseForMs_ = 0;   // length of the last pause; 0 when none is recent
  double sincePauseMs_ = 0;
  int depthRef_ = 0;  // standing delay at the last standing-queue check; 0 = none
  double depthAgeMs_ = 0;
  int audioStart_ = 0;
  double audioTarget_ = 0;  // 0: audio regulation has not started
  double audioLoss_ = 0;
  bool over_ = false;
  bool heavy_ = false;
  bool deepQueue_ = false;
  uint32_t lastOwnDrops_ = 0;
  LossHistory lossPast_;
  double carried_ = 0;  // video bit/s the peer received, over about 1 s
  std::optional<concurrency::TimePoint> risenAt_;
  RegulatorCuts cuts_;
  double pausedTotalMs_ = 0;
  Quality q_;
};

}  // namespace kandro::client
