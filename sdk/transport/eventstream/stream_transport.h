// What the HTTP/2 and HTTP/3 transports share: the options, the token source
// and the io thread; the receive queue and its dispatcher, which calls the
// frame handlers; the heartbeat (a heartbeat frame every 10 s through
// SendFrame, closing the transport when that fails); the closed state, the
// connected and authentication-rejected signals, the reconnect kick, and the
// session id and resume token that the service gave.
//
// A transport built on it starts the dispatcher and the heartbeat at the end
// of its own constructor (they call into it), and stops the io thread in its
// destructor once nothing uses the io context any more.
//
// Thread-safety: every public member may be called from any thread; the
// fields below are guarded by their own locks or are signals.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"
#include "sdk/transport/auth_rejection.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/eventstream/send_queues.h"
#include "sdk/transport/options.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/token_source.h"
#include "sdk/transport/transport.h"
#include "sdk/transport/transport_base.h"

namespace kandro::transport {

class EventStreamTransport : public TransportBase,
                             public ConnectWaiter,
                             public Kicker,
                             public AuthRejectionNotifier,
                             public ResumeTokenHolder,
                             public ServiceSessionHolder {
 public:
  ~EventStreamTransport() override;

  // Returns once the first event stream is open, the service refused the
  // token, the transport closed or `ctx` ended.
  Status WaitConnected(const concurrency::Context& ctx) override;
  void OnAuthRejected(std::function<void()> handler) override;
  std::string ResumeToken() override;
  std::string SessionID() override;
  void Kick() override { kick_.fire(); }

 protected:
  // `name` ("HTTP/2", "HTTP/3") starts the errors of a closed transport;
  // `tag` ("http2", "http3") starts its task names and log lines. Starts the
  // io thread; the resume token is the one of `opts`.
  EventStreamTransport(std::string name, std::string tag, Options opts, concurrency::Clock& clock,
                       size_t recvQueue);

  // Start the receive dispatcher and the heartbeat, counted in `tasks_`.
  void startDispatcher();
  void startHeartbeat();
  // Runs the reconnect handler, when there is one, on a task of its own.
  void reconnected();
  // Lets the io thread finish and joins it.
  void stopIo();

  void setResumeToken(const std::string& token);
  void setSessionID(const std::string& id);

  const std::string name_;
  const std::string tag_;
  const Options opts_;
  const std::string addr_;
  concurrency::Clock& clock_;
  const std::shared_ptr<TokenSource> tokens_;

  // Declared before everything that runs on it.
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> ioWork_;
  std::thread ioThread_;

  ReceiveQueue recvCh_;
  CloseState close_;
  concurrency::Signal connectedCh_;  // released by the first open stream
  AuthRejection authRejected_;
  ReconnectKick kick_;

  concurrency::TaskGroup workers_;  // the send workers
  concurrency::TaskGroup tasks_;    // dispatcher, heartbeat, stream loops, reconnect handlers and
                                    // whatever else the transport starts

 private:
  void heartbeatLoop();

  std::mutex resumeMu_;
  std::string resumeToken_;  // guarded by resumeMu_
  std::mutex sessionMu_;
  std::string sessionID_;  // guarded by sessionMu_
};

}  // namespace kandro::transport
