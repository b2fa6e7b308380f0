// Creation, lifecycle and accessors of HTTP3Transport. The stream loop is in
// h3_stream_loop.cpp, the send side in h3_send.cpp.
#include "sdk/transport/h3/h3_transport.h"

#include <cstdlib>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/h3/h3_tracer.h"
#include "sdk/transport/quic/quic_dial.h"

namespace kandro::transport {

namespace log = kandro::logger;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;

namespace {

bool tracerSwitchedOn() {
  const char* v = std::getenv("KANDRO_QUIC_DEBUG_TRACER");
  return v != nullptr && *v != '\0';
}

}  // namespace

Result<std::unique_ptr<Transport>> NewHTTP3Transport(const Options& opts,
                                                     concurrency::Clock& clock) {
  if (opts.Addr.empty()) return errors::make("address required for http3 transport");
  if (opts.Token.empty()) return errors::make("token required for http3 transport");
  return std::unique_ptr<Transport>(new HTTP3Transport(opts, clock));
}

HTTP3Transport::HTTP3Transport(Options opts, concurrency::Clock& clock)
    : EventStreamTransport("HTTP/3", "http3", std::move(opts), clock, h3RecvQueue),
      traced_(tracerSwitchedOn()) {
  tlsCfg_.InsecureSkipVerify = opts_.Insecure;
  tlsCfg_.NextProtos = {"h3"};
  if (traced_) {
    log::S()->info("quic client: debug tracer enabled for this transport",
                   {log::str("addr", addr_)});
  }
  client_ =
      std::make_unique<h3::H3Client>([this](const concurrency::Context& ctx) { return dial(ctx); });

  startDispatcher();
  workers_.spawn("http3 send high", [this] { sendWorker(queues_.high); });
  workers_.spawn("http3 send normal", [this] { sendWorker(queues_.normal); });
  workers_.spawn("http3 send low", [this] { sendWorker(queues_.low); });
  startHeartbeat();
}

HTTP3Transport::~HTTP3Transport() {
  (void)Close();
  tasks_.joinAll();
  client_.reset();
  stopIo();
}

Result<HTTP3Transport::Conn> HTTP3Transport::dial(const concurrency::Context& ctx) {
  quic::ConnConfig cfg = h3::h3ConnConfig();
  cfg.initialStreamWindow =
      quic::windowSetting("transport.quic.initial_stream_receive_window", 4u << 20, 2u << 20);
  cfg.maxStreamWindow =
      quic::windowSetting("transport.quic.max_stream_receive_window", 32u << 20, 16u << 20);
  cfg.initialConnWindow =
      quic::windowSetting("transport.quic.initial_connection_receive_window", 8u << 20, 4u << 20);
  cfg.maxConnWindow =
      quic::windowSetting("transport.quic.max_connection_receive_window", 64u << 20, 32u << 20);
  if (traced_) cfg.tracer = h3::newClientDebugTracer(addr_);
  std::shared_ptr<quic::Connection> dialled;
  Status err = ECHConfig::dialWithECH(opts_.ECH.get(), tlsCfg_, opts_.Insecure,
                                      [&](const TlsSettings& attempt) -> Status {
                                        auto c = quic::dialQUIC(ctx, io_, addr_, attempt, cfg);
                                        if (!c.ok()) return c.error();
                                        dialled = *c;
                                        return okStatus();
                                      });
  if (!err.ok()) return err;
  auto conn = h3::H3ClientConn::start(dialled);
  if (!conn.ok()) {
    dialled->close("open control stream failed");
    return conn.error();
  }
  return *conn;
}

Status HTTP3Transport::Connect() {
  tasks_.spawn("http3 stream loop", [this] { streamLoop(); });
  log::S()->info("HTTP/3 transport connected, stream loop starting", {log::str("addr", addr_)});
  return okStatus();
}

void HTTP3Transport::Interrupt() {
  Conn conn;
  {
    std::lock_guard lk(streamMu_);
    conn = streamConn_;
  }
  if (conn) conn->close("interrupted");
}

Status HTTP3Transport::Close() {
  std::lock_guard lk(close_.mu);
  if (close_.closed) return okStatus();
  close_.closed = true;
  cancel_();
  setConnected(false);
  log::S()->info("HTTP/3 transport closing, waiting for workers");
  workers_.joinAll();
  client_->closeAll();
  log::S()->info("HTTP/3 transport closed");
  return okStatus();
}

}  // namespace kandro::transport
