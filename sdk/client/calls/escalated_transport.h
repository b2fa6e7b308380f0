// EscalatedTransport: a call's own connection to the service, for calls whose
// main connection cannot carry their media. It dials in the background over a
// short list of modes (the first that connects and opens a media-only session
// wins), carries that call's signalling and media, stays open while senders
// hold reservations or media flows, closes after an idle period, and on
// closing waits for its reserved senders, then drains what was already sent
// (a heartbeat probe and its echo) before the connection closes.
//
// Life: create() starts the dial; Close() (or the idle timeout) ends it. The
// instance is shared by its dialling and closing tasks, so it is always held
// by a shared_ptr.
//
// Signalling frames leave in the order they were handed over, even when
// background tasks send them: the place in line is taken where the frame is
// handed over (takeTurn), and a send waits for the dial and for every earlier
// place. Without it, a hang-up sent from one task could overtake the join it
// follows, sent from another, and the service would drop it.
//
// Thread safety: every operation may be called from any thread. mu_ guards
// the dial outcome, the closed flag, the reservations and the idle timer; the
// inner transport is never called with mu_ held. turnMu_ guards only the
// order of sends, drainMu_ only the drain probe. Timers run on the injected
// clock's TimerQueue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrEscalationClosedBeforeConnecting =
    errors::sentinel("call escalation closed before connecting");

class EscalatedTransport;

struct EscalationEnv {
  concurrency::Clock* clock = &concurrency::Clock::system();
  std::shared_ptr<logger::Logger> logger;
  concurrency::TimerQueue* timers = nullptr;
  // The client's life.
  concurrency::Context ctx;
  // Makes (does not connect) the transport of one mode at one address, with
  // the client's options, the per-mode timeout and ForCall set.
  std::function<Result<std::unique_ptr<transport::Transport>>(const std::string& mode,
                                                              const std::string& addr)>
      makeTransport;
  // Opens the media-only session on a connected transport.
  std::function<Status(EscalatedTransport&, transport::Transport&)> handshake;
  // After the inner transport reconnected by itself: authenticate again and
  // rejoin the call legs that use this instance.
  std::function<void(EscalatedTransport&, transport::Transport&)> resume;
  // Starts a background task; false once the client closes.
  std::function<bool(std::string name, std::function<void()> work)> spawn;
  // The idle timeout closed the instance: forget its room entry if it is
  // this instance.
  std::function<void(const std::string& room, const EscalatedTransport&)> idleClosed;
};

class EscalatedTransport final : public transport::Transport,
                                 public std::enable_shared_from_this<EscalatedTransport> {
 public:
  using AddrFor = std::function<std::string(const std::string& mode)>;

  // One frame's place in the order this instance sends. A place given up
  // unused (its holder dropped it) is passed over.
  class SendTurn {
   public:
    SendTurn(const SendTurn&) = delete;
    SendTurn& operator=(const SendTurn&) = delete;
    ~SendTurn();

   private:
    friend class EscalatedTransport;
    SendTurn(std::shared_ptr<EscalatedTransport> owner, uint64_t place)
        : owner_(std::move(owner)), place_(place) {}
    const std::shared_ptr<EscalatedTransport> owner_;
    const uint64_t place_;
    bool used_ = false;
  };

  // Creates the instance and starts dialling `modes` in order.
  static std::shared_ptr<EscalatedTransport> create(EscalationEnv env, std::string roomID,
                                                    AddrFor addrFor,
                                                    std::vector<std::string> modes);
  ~EscalatedTransport() override;

  // transport::Transport
  Status Close() override;
  Status Connect() override { return Status(); }
  bool IsConnected() override;
  void OnFrame(transport::FrameHandler) override {}
  void OnMediaFrame(transport::FrameHandler) override {}
  // Waits for the dial (at most 3 × the per-mode timeout + the handshake
  // timeout) and for the frames handed over before, then sends on the inner
  // transport.
  Status SendFrame(const frame::Frame& f) override;
  // The next place in the order of sends, for a frame a background task will
  // send with SendFrame(f, turn).
  std::shared_ptr<SendTurn> takeTurn();
  // SendFrame in the place `turn` holds; each turn sends once.
  Status SendFrame(const frame::Frame& f, SendTurn& turn);
  // Never waits: before the dial ended, after it failed or without an inner
  // transport the frame is dropped without an error.
  Status SendFrameMedia(const frame::Frame& f) override;

  // The dial's outcome, waiting until it ended or the context ends.
  Result<std::shared_ptr<transport::Transport>> wait(const concurrency::Context& ctx);
  void reserve();
  // False (nothing reserved) once closed.
  bool tryReserve();
  void release();
  // True when the heartbeat is the echo of the pending drain probe.
  bool matchesDrainWait(uint32_t streamID);
  // Waits until the dial ended and the connection closed after draining.
  void waitClosed(const concurrency::Context& ctx);
  // Connected over gRPC or WebSocket.
  bool ridesTCP();

  const std::string& roomID() const { return roomID_; }
  int64_t instanceID() const { return instanceID_; }
  bool closed();
  // The mode that connected; empty while dialling or after a failure.
  std::string mode();
  // True only the first time: the failure callback is raised once per instance.
  bool firstFailure() { return !failReported_.exchange(true); }
  // Live instances in this process.
  static int64_t live();

 private:
  EscalatedTransport(EscalationEnv env, std::string roomID, AddrFor addrFor,
                     std::vector<std::string> modes);
  void dial();
  void finish(std::shared_ptr<transport::Transport> tp, Error err, std::string mode);
  void markDone();
  void endTurn(uint64_t place);
  void reserveLocked();
  void armIdleLocked();
  void onIdleTimeout();
  void closeWhenIdle(std::shared_ptr<transport::Transport> tp);
  void drain(concurrency::Duration timeout, transport::Transport& tp);
  std::vector<logger::Field> fields() const;

  const EscalationEnv env_;
  const std::string roomID_;
  const AddrFor addrFor_;
  const std::vector<std::string> modes_;
  const int64_t instanceID_;
  concurrency::Signal ready_;

  std::mutex mu_;
  std::condition_variable released_;
  std::shared_ptr<transport::Transport> tp_;        // guarded by mu_
  Error err_;                                       // guarded by mu_
  std::string mode_;                                // guarded by mu_
  bool closed_ = false;                             // guarded by mu_
  int64_t reservations_ = 0;                        // guarded by mu_
  concurrency::TimerQueue::TimerId idleTimer_ = 0;  // guarded by mu_
  uint64_t idleSeen_ = 0;                           // guarded by mu_
  std::atomic<uint64_t> mediaSent_{0};
  std::atomic<bool> failReported_{false};

  std::once_flag closeWhenIdleOnce_;
  concurrency::Signal closeDone_;
  std::atomic<bool> closing_{false};
  std::once_flag doneOnce_;

  std::mutex turnMu_;
  std::condition_variable turnEnded_;
  uint64_t nextTurn_ = 0;       // guarded by turnMu_
  uint64_t serving_ = 0;        // guarded by turnMu_
  std::set<uint64_t> givenUp_;  // later places dropped unused; guarded by turnMu_

  std::mutex drainMu_;
  std::optional<concurrency::Signal> drainWait_;  // guarded by drainMu_
  uint32_t drainStreamID_ = 0;                    // guarded by drainMu_
};

// The modes tried in order when the main connection cannot carry calls.
inline const std::vector<std::string> kDefaultEscalationModes = {"quic", "grpc", "ws"};

}  // namespace kandro::client
