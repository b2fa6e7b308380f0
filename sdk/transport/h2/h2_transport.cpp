#include "sdk/transport/h2/h2_transport.h"

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/eventstream/frame_post.h"
#include "sdk/transport/h2/h2_client.h"
#include "sdk/transport/tls_context.h"

namespace kandro::transport {

namespace log = kandro::logger;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;

namespace {

constexpr std::string_view kName = "HTTP/2";

PendingHTTP2Send makeItem(frame::FrameType type, frame::EncodedFrame data) {
  return PendingHTTP2Send{type, std::move(data)};
}

}  // namespace

Result<std::unique_ptr<Transport>> NewHTTP2Transport(const Options& opts,
                                                     concurrency::Clock& clock) {
  if (opts.Addr.empty()) return errors::make("address required for http2 transport");
  if (opts.Token.empty()) return errors::make("token required for http2 transport");
  return std::unique_ptr<Transport>(new HTTP2Transport(opts, clock));
}

HTTP2Transport::HTTP2Transport(Options opts, concurrency::Clock& clock)
    : EventStreamTransport("HTTP/2", "http2", std::move(opts), clock, h2RecvQueue) {
  // Every new connection goes through the Encrypted Client Hello layer with
  // "h2" as the only application protocol.
  client_ = std::make_unique<h2::H2Client>([this]() -> Result<std::shared_ptr<h2::H2Connection>> {
    auto hostPort = splitHostPort(addr_);
    if (!hostPort.ok()) return hostPort.error();
    TlsSettings tls;
    tls.InsecureSkipVerify = opts_.Insecure;
    tls.NextProtos = {"h2"};
    const auto timeout = opts_.Timeout.count() > 0
                             ? opts_.Timeout
                             : config::GetDuration("sdk.transport.generic_connect_wait_timeout",
                                                   std::chrono::seconds(5));
    std::shared_ptr<h2::H2Connection> dialled;
    Status err = ECHConfig::dialWithECH(
        opts_.ECH.get(), tls, opts_.Insecure, [&](const TlsSettings& attempt) -> Status {
          auto ctx = makeClientTlsContext(attempt);
          if (!ctx.ok()) return ctx.error();
          h2::H2Connection::DialParams p{hostPort->first, hostPort->second, attempt, timeout};
          auto conn = h2::H2Connection::dial(io_, *ctx, p);
          if (!conn.ok()) return conn.error();
          dialled = *conn;
          return okStatus();
        });
    if (!err.ok()) return err;
    return dialled;
  });

  startDispatcher();
  startSendWorkers<PendingHTTP2Send>(
      workers_, [this](concurrency::BoundedQueue<PendingHTTP2Send>& q) { sendWorker(q); }, queues_);
  startHeartbeat();
}

HTTP2Transport::~HTTP2Transport() {
  (void)Close();
  tasks_.joinAll();
  client_.reset();
  stopIo();
}

Status HTTP2Transport::Connect() {
  concurrency::Context sessionCtx;
  {
    std::lock_guard lk(sseMu_);
    concurrency::CancelFunc cancel;
    std::tie(sessionCtx, cancel) = concurrency::Context::withCancel(ctx_);
    sseCancel_ = std::move(cancel);
  }
  std::string resume = ResumeToken();
  tasks_.spawn("http2 session", [this, sessionCtx, resume] { sseLoop(sessionCtx, resume); });
  log::S()->info("HTTP/2 transport connected, SSE stream starting", {log::str("addr", addr_)});
  return okStatus();
}

void HTTP2Transport::setStreamBody(HttpBody* body) {
  std::lock_guard lk(bodyMu_);
  streamBody_ = body;
}

void HTTP2Transport::Interrupt() {
  std::lock_guard lk(bodyMu_);
  if (streamBody_ != nullptr) streamBody_->close();
}

Status HTTP2Transport::SendFrame(const frame::Frame& f) {
  return transport::SendFrame(ctx_, close_, f, queues_, makeItem, kName);
}

Status HTTP2Transport::SendFrameMedia(const frame::Frame& f) {
  return SendMediaFrame(close_, f, queues_, makeItem, kName);
}

void HTTP2Transport::sendWorker(concurrency::BoundedQueue<PendingHTTP2Send>& q) {
  for (;;) {
    auto item = q.pop(ctx_);
    if (!item.ok()) return;
    FramePost post;
    post.client = client_.get();
    post.addr = addr_;
    post.token = tokens_->Token();
    post.sessionID = SessionID();
    post.frameType = item->frameType;
    post.onSendFailed = opts_.OnSendFailed;
    post.clock = &clock_;
    DoHTTPPost(ctx_, post, std::move(item->data), recvCh_);
  }
}

Status HTTP2Transport::Close() {
  std::lock_guard lk(close_.mu);
  if (close_.closed) return okStatus();
  close_.closed = true;
  cancel_();
  {
    std::lock_guard sl(sseMu_);
    if (sseCancel_) sseCancel_();
  }
  setConnected(false);
  log::S()->info("HTTP/2 transport closing, waiting for workers");
  workers_.joinAll();
  client_->closeAll();
  log::S()->info("HTTP/2 transport closed");
  return okStatus();
}

}  // namespace kandro::transport
