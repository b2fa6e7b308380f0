#include "sdk/transport/eventstream/stream_transport.h"

#include <boost/asio/post.hpp>

#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/errors.h"

namespace kandro::transport {

namespace log = kandro::logger;
using concurrency::after;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;

namespace {

std::shared_ptr<TokenSource> tokenSourceOf(const Options& o) {
  if (o.Tokens) return o.Tokens;
  return std::make_shared<StaticToken>(o.Token);
}

}  // namespace

EventStreamTransport::EventStreamTransport(std::string name, std::string tag, Options opts,
                                           concurrency::Clock& clock, size_t recvQueue)
    : name_(std::move(name)),
      tag_(std::move(tag)),
      opts_(std::move(opts)),
      addr_(opts_.Addr),
      clock_(clock),
      tokens_(tokenSourceOf(opts_)),
      ioWork_(boost::asio::make_work_guard(io_)),
      recvCh_(recvQueue),
      kick_(clock),
      resumeToken_(opts_.ResumeToken) {
  ioThread_ = std::thread([this] { io_.run(); });
  if (opts_.Insecure) {
    log::S()->warn(tag_ + " transport: server certificate checks are off (insecure mode)",
                   {log::str("addr", addr_)});
  }
}

EventStreamTransport::~EventStreamTransport() {
  // The transport on top has stopped the io thread already; this covers a
  // constructor that failed before it could.
  stopIo();
}

void EventStreamTransport::stopIo() {
  ioWork_.reset();
  // Behind what is already posted: the close packets of the connections
  // closed just before go out.
  boost::asio::post(io_, [this] { io_.stop(); });
  if (ioThread_.joinable()) ioThread_.join();
}

void EventStreamTransport::startDispatcher() {
  tasks_.spawn(tag_ + " receive", [this] { ReceiveLoop(ctx_, recvCh_, handlers_); });
}

void EventStreamTransport::startHeartbeat() {
  tasks_.spawn(tag_ + " heartbeat", [this] { heartbeatLoop(); });
}

void EventStreamTransport::heartbeatLoop() {
  const auto interval =
      config::GetDuration("sdk.transport.heartbeat_ticker_interval", std::chrono::seconds(10));
  frame::Frame hb;
  hb.Type = frame::FrameHeartbeat;
  hb.Flags = 1;
  auto next = clock_.deadlineAfter(interval);
  for (;;) {
    (void)select({after(clock_, next), onDone(ctx_)}, clock_);
    if (ctx_.done()) return;
    next = clock_.deadlineAfter(interval);
    if (Status s = SendFrame(hb); !s.ok()) {
      log::S()->debug(tag_ + " heartbeat failed, closing", {log::err(s)});
      (void)Close();
      return;
    }
  }
}

void EventStreamTransport::reconnected() {
  if (auto cb = reconnectHandler()) tasks_.spawn(tag_ + " on reconnect", cb);
}

Status EventStreamTransport::WaitConnected(const concurrency::Context& ctx) {
  const concurrency::Signal& rejected = authRejected_.signal();
  for (;;) {
    if (connectedCh_.released()) return okStatus();
    if (rejected.released()) return ErrTokenRejected;
    if (ctx_.done()) return errors::format("{} transport closed", name_);
    if (ctx.done()) return ctx.err();
    (void)select({onSignal(connectedCh_), onSignal(rejected), onDone(ctx), onDone(ctx_)},
                 ctx.clock());
  }
}

void EventStreamTransport::OnAuthRejected(std::function<void()> handler) {
  authRejected_.setCallback(std::move(handler));
}

std::string EventStreamTransport::ResumeToken() {
  std::lock_guard lk(resumeMu_);
  return resumeToken_;
}

std::string EventStreamTransport::SessionID() {
  std::lock_guard lk(sessionMu_);
  return sessionID_;
}

void EventStreamTransport::setResumeToken(const std::string& token) {
  std::lock_guard lk(resumeMu_);
  resumeToken_ = token;
}

void EventStreamTransport::setSessionID(const std::string& id) {
  std::lock_guard lk(sessionMu_);
  sessionID_ = id;
}

}  // namespace kandro::transport
