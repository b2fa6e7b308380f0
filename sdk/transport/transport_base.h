// What every transport shares: the frame, media-frame and reconnect handlers
// that the client installs, the transport's lifetime (ended only by Close),
// and the connected flag that IsConnected reports.
//
// Thread safety: every public member may be called from any thread. The
// handlers are read under the shared side of their lock and called without
// it; the connected flag is atomic. A transport that keeps the flag in step
// with its own connection state sets it under its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "pkg/frame/frame.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

// The handlers installed through OnFrame and OnMediaFrame.
struct FrameHandlers {
  std::shared_mutex mu;
  FrameHandler cb;       // guarded by mu
  FrameHandler mediaCb;  // guarded by mu

  // The handler for a frame of type `t`: the media handler for audio and
  // video, the frame handler otherwise. May be empty.
  FrameHandler forType(frame::FrameType t);
  // The frame handler and the media handler, for transports that tell media
  // by the path it arrives on rather than by its type. May be empty.
  FrameHandler frames();
  FrameHandler media();
};

// How a stream transport redials a lost connection; the loop that runs these
// steps is TransportBase::runReconnectLoop.
struct RedialSteps {
  // Names the transport in the log lines ("ws", "quic").
  std::string_view name;
  // One signal per lost connection; the loop waits on it between reconnects.
  concurrency::BoundedQueue<bool>& lost;
  ReconnectKick& kick;
  concurrency::Clock& clock;
  // The current wait before the next dial, kept by the transport. It starts
  // again from `minBackoff` after a kick or a success and doubles up to
  // `maxBackoff` after each failed dial.
  std::chrono::nanoseconds& backoff;
  std::function<std::chrono::nanoseconds()> minBackoff;
  std::chrono::nanoseconds maxBackoff;
  // Dials and installs a new connection.
  std::function<Status()> dial;
  // The transport closed while `dial` ran: drops the new connection.
  std::function<void()> dropClosed;
  // After a successful dial: starts the new connection's tasks and runs the
  // reconnect handler.
  std::function<void()> resume;
};

class TransportBase : public Transport, public ReconnectNotifier, public ConnectionLossNotifier {
 public:
  // True from a successful connection until it is lost or the transport
  // closes.
  bool IsConnected() override;
  void OnFrame(FrameHandler handler) override;
  void OnMediaFrame(FrameHandler handler) override;
  void OnReconnect(std::function<void()> handler) override;
  // Every transport reports a lost connection through reportConnectionLost.
  void OnConnectionLost(std::function<void()> handler) override;

 protected:
  TransportBase();

  // The frame of a Connect that dials once and then reconnects by itself: a
  // closed transport answers `closed`; after a successful `first` every later
  // call answers `again` without dialling; a failed `first` leaves the next
  // call free to try again. Calls are serialised.
  Status connectOnce(const Status& closed, const Status& again,
                     const std::function<Status()>& first);
  // The reconnect task of a stream transport: waits for a lost connection,
  // reports it, then dials with backoff until a dial succeeds or the
  // transport closes, and waits again. Returns once the transport has closed.
  void runReconnectLoop(const RedialSteps& steps);
  // The handler installed by OnReconnect; may be empty.
  std::function<void()> reconnectHandler();
  // Runs the connection-lost handler, if one is installed: once per lost
  // connection, before the first redial, on the task that found the loss.
  void reportConnectionLost();
  void setConnected(bool connected) { connected_.store(connected); }

  concurrency::Context ctx_;  // the transport's lifetime; ends with Close
  concurrency::CancelFunc cancel_;
  FrameHandlers handlers_;

 private:
  std::atomic<bool> connected_{false};
  std::mutex connectMu_;
  bool started_ = false;  // guarded by connectMu_: a Connect succeeded
  std::mutex reconnectMu_;
  std::function<void()> reconnectCb_;  // guarded by reconnectMu_
  std::function<void()> lostCb_;       // guarded by reconnectMu_
};

}  // namespace kandro::transport
