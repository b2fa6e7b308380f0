// batcher: gathers the low-priority broadcast packets of one relay stream
// (protocol, swarm, agent and stream id) into batch frames (type 60) of
// length-prefixed records. A batch goes out when a packet arrives at least
// 20 ms after the last batch, when more than 4 KiB are pending, before a
// packet too large to batch, when the flush timer finds records that have
// waited 20 ms, and at flushAll.
//
// BatcherTable: the client's batchers by stream; entries are never removed.
//
// Thread safety: every operation may be called from any thread. A batcher's
// lock serialises Add, flushAll and its timer; the send function it is given
// is called with that lock held and must never wait.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/mavlink/envelope.h"
#include "sdk/client/core/relay_types.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrInvalidMavlinkHeader =
    errors::sentinel("not a valid mavlink v1/v2 header");
KANDRO_SENTINEL inline const Error ErrInvalidMavlinkSingle =
    errors::sentinel("not a valid mavlink v1/v2 header for single send");
KANDRO_SENTINEL inline const Error ErrUnicastWithoutTarget =
    errors::sentinel("unicast mode requires targetAgentID");

// A frame of type 59 or 60 around an envelope: the header, 0x1E, the body.
Result<frame::FramePtr> newRelayFrame(frame::FrameType type,
                                      const mavlink::ExternalProtocolEnvelopeHeader& header,
                                      std::span<const uint8_t> body, mavlink::Priority priority,
                                      bool v2, uint32_t streamID);

using RelaySink = std::function<Status(frame::FramePtr)>;

// What a batcher needs from its client.
struct BatcherEnv {
  RelaySink send;  // queues a frame without waiting
  concurrency::Clock* clock = &concurrency::Clock::system();
  // Runs `fn` once after `delay` (the client's timer queue).
  std::function<void(concurrency::Duration delay, std::function<void()> fn)> schedule;
  std::shared_ptr<logger::Logger> log;
};

class Batcher : public std::enable_shared_from_this<Batcher> {
 public:
  static constexpr std::chrono::milliseconds maxBatchDuration{20};
  static constexpr size_t kMaxBatchedPacket = 200;
  static constexpr size_t kMaxPendingBytes = 4096;

  Batcher(BatcherEnv env, ExternalProtocolOptions opts);

  // Batches one packet (see the class comment); refuses, with a warning, a
  // packet too short to be MAVLink.
  void Add(std::span<const uint8_t> packet);
  // Sends the pending records as one batch through the normal send path, or
  // through `sink` (the close path writes straight to the transport).
  void flushAll();
  void flushAll(const RelaySink& sink);
  // One packet as frame 59, with this batcher's options.
  Status sendSingle(std::span<const uint8_t> packet) const;

  const ExternalProtocolOptions& options() const { return opts_; }

 private:
  void sendBatch(const RelaySink& sink);  // with mu_ held
  void armTimer();                        // with mu_ held
  void onTimer();
  mavlink::ExternalProtocolEnvelopeHeader header() const;
  int64_t nowMillis() const { return env_.clock->unixNanos() / 1'000'000; }

  const BatcherEnv env_;
  const ExternalProtocolOptions opts_;
  std::mutex mu_;
  std::vector<uint8_t> pending_;                         // guarded by mu_
  std::optional<concurrency::TimePoint> lastFlushTime_;  // guarded by mu_; none before the first
  bool timerArmed_ = false;                              // guarded by mu_
};

class BatcherTable {
 public:
  // The batcher of the options' stream, made by `make` on first use; one
  // atomic step, so concurrent first calls share one batcher.
  std::shared_ptr<Batcher> loadOrStore(const ExternalProtocolOptions& opts,
                                       const std::function<std::shared_ptr<Batcher>()>& make);
  std::vector<std::shared_ptr<Batcher>> all() const;

 private:
  using Key = std::tuple<std::string, std::string, std::string, uint32_t>;
  mutable std::mutex mu_;
  std::map<Key, std::shared_ptr<Batcher>> batchers_;  // guarded by mu_
};

}  // namespace kandro::client
