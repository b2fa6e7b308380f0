// What the HTTP/2 and HTTP/3 transports share: the frame and media handlers
// that the receive dispatcher calls, the transport's lifetime context, the
// connected and authentication-rejected signals, the reconnect handler, and
// the session id and resume token that the service gave.
//
// Thread-safety: every public member may be called from any thread; the
// fields below are guarded by their own locks or are signals.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "sdk/transport/auth_rejection.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

class EventStreamTransport : public Transport,
                             public waiter,
                             public ReconnectNotifier,
                             public AuthRejectionNotifier,
                             public ResumeTokenHolder {
 public:
  // Returns once the first event stream is open, the service refused the
  // token, the transport closed or `ctx` ended.
  Status WaitConnected(const concurrency::Context& ctx) override;
  void OnFrame(FrameHandler handler) override;
  void OnMediaFrame(FrameHandler handler) override;
  void OnReconnect(std::function<void()> handler) override;
  void OnAuthRejected(std::function<void()> handler) override;
  std::string ResumeToken() override;
  std::string SessionID();

 protected:
  // `name` ("HTTP/2", "HTTP/3") starts the error of a wait on a closed
  // transport; `resumeToken` is the one the caller was created with.
  EventStreamTransport(std::string name, std::string resumeToken);

  void setResumeToken(const std::string& token);
  void setSessionID(const std::string& id);
  std::function<void()> reconnectHandler();

  const std::string name_;
  concurrency::Context ctx_;  // ends with Close
  concurrency::CancelFunc cancel_;
  FrameHandlers handlers_;
  concurrency::Signal connectedCh_;  // released by the first open stream
  authRejection authRejected_;

 private:
  std::mutex reconnectMu_;
  std::function<void()> reconnectCb_;  // guarded by reconnectMu_
  std::mutex resumeMu_;
  std::string resumeToken_;  // guarded by resumeMu_
  std::mutex sessionMu_;
  std::string sessionID_;  // guarded by sessionMu_
};

}  // namespace kandro::transport
