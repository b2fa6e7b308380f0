// The contract between the client and the ways of reaching the service.
//
// Every transport (WebSocket, QUIC, gRPC, HTTP/2, HTTP/3, and a call's own
// connection) implements `Transport`. Extra abilities are separate interfaces
// that a user discovers at run time with dynamic_cast and skips when absent:
// a transport without `ConnectWaiter` counts as connected once Connect succeeded.
//
// Frame ownership: `SendFrame` and `SendFrameMedia` encode the frame before
// they return (or queue the encoded bytes) and never keep or release the
// caller's record; the caller keeps its frame whatever the result. A frame
// handed to a handler is a FramePtr that the handler owns.
//
// Thread safety: every operation may be called from any thread, also while
// frames arrive; handlers run on the transport's own reading tasks, one frame at
// a time per task, so a handler that blocks holds that task up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "pkg/frame/frame.h"

namespace kandro::transport {

using FrameHandler = std::function<void(frame::FramePtr)>;

class Transport {
 public:
  virtual ~Transport() = default;

  // Ends the transport for good: no reconnect follows, the connection closes
  // and the background tasks end. The result is informational.
  virtual Status Close() = 0;
  // Makes the first connection and starts the background tasks.
  virtual Status Connect() = 0;
  // True while a live connection is held (whether or not the session is
  // routed yet).
  virtual bool IsConnected() = 0;
  // Installs the handler of every incoming frame that is not a media frame,
  // replacing any earlier one.
  virtual void OnFrame(FrameHandler handler) = 0;
  // Installs the handler of incoming audio (74) and video (75) frames.
  virtual void OnMediaFrame(FrameHandler handler) = 0;
  // Encodes and writes or queues the frame by its priority. May wait for the
  // session to open or for room in a queue.
  virtual Status SendFrame(const frame::Frame& f) = 0;
  // Sends an audio or video frame on the fastest path; never waits: a full
  // queue drops the frame.
  virtual Status SendFrameMedia(const frame::Frame& f) = 0;
};

// Blocks until connected, the context ends (its error) or the service refused
// the token (ErrTokenRejected).
class ConnectWaiter {
 public:
  virtual ~ConnectWaiter() = default;
  virtual Status WaitConnected(const concurrency::Context& ctx) = 0;
};

// Cuts a reconnect wait short: the next attempt starts now, with the backoff
// back at its minimum.
class Kicker {
 public:
  virtual ~Kicker() = default;
  virtual void Kick() = 0;
};

// Breaks the current connection so that the transport reconnects by itself.
class Interrupter {
 public:
  virtual ~Interrupter() = default;
  virtual void Interrupt() = 0;
};

// The handler runs after every successful reconnect (not the first connect).
class ReconnectNotifier {
 public:
  virtual ~ReconnectNotifier() = default;
  virtual void OnReconnect(std::function<void()> handler) = 0;
};

// The handler runs once, on a task of its own, when the service refuses the
// access token for good.
class AuthRejectionNotifier {
 public:
  virtual ~AuthRejectionNotifier() = default;
  virtual void OnAuthRejected(std::function<void()> handler) = 0;
};

// The handler runs each time the current connection is lost, before the
// transport starts to redial it, on the transport's reconnect task; it must
// not block. The next successful reconnect runs the ReconnectNotifier's
// handler.
class ConnectionLossNotifier {
 public:
  virtual ~ConnectionLossNotifier() = default;
  virtual void OnConnectionLost(std::function<void()> handler) = 0;
};

// The handler receives the error with which a stream ended as unauthenticated.
class StreamAuthRejectionNotifier {
 public:
  virtual ~StreamAuthRejectionNotifier() = default;
  virtual void OnStreamAuthRejected(std::function<void(const Error&)> handler) = 0;
};

// Number of connections made so far; a change across a handshake means the
// connection under the client was replaced.
class ConnectionCounter {
 public:
  virtual ~ConnectionCounter() = default;
  virtual uint64_t ConnID() = 0;
};

// The token the service gave for resuming this session.
class ResumeTokenHolder {
 public:
  virtual ~ResumeTokenHolder() = default;
  virtual std::string ResumeToken() = 0;
};

// The id of the session the service keeps for this client across its
// connections; a connection that comes back under another id found the old
// session gone.
class ServiceSessionHolder {
 public:
  virtual ~ServiceSessionHolder() = default;
  virtual std::string SessionID() = 0;
};

// Switches the socket send buffer between call and bulk sizes.
class CallModeSwitch {
 public:
  virtual ~CallModeSwitch() = default;
  virtual void SetCallMode(bool call) = 0;
};

// Sends one frame on a request of its own, apart from the send queues.
class UrgentSender {
 public:
  virtual ~UrgentSender() = default;
  virtual Status SendFrameApart(const frame::Frame& f) = 0;
};

// The capability `T` of `t`, or nullptr when it does not offer it.
template <typename T>
T* capability(Transport* t) {
  return dynamic_cast<T*>(t);
}

}  // namespace kandro::transport
