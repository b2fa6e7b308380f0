// Creation, the ngtcp2 callbacks and the owner-facing operations of
// Connection. Packet processing, sending and closing are in quic_conn_io.cpp.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <gnutls/crypto.h>
#include <boost/asio/post.hpp>

#include "internal/concurrency/select.h"

#include "sdk/transport/errors.h"
#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/quic/quic_errors.h"

namespace kandro::transport::quic {

namespace {

void randomBytes(uint8_t* dest, size_t len) { (void)gnutls_rnd(GNUTLS_RND_RANDOM, dest, len); }

ngtcp2_cid randomCid(size_t len) {
  ngtcp2_cid cid{};
  cid.datalen = len;
  randomBytes(cid.data, len);
  return cid;
}

socklen_t toSockaddr(const Endpoint& ep, sockaddr_storage& out) {
  std::memcpy(&out, ep.data(), ep.size());
  return static_cast<socklen_t>(ep.size());
}

size_t varintLen(uint64_t n) { return n < 64 ? 1 : n < 16384 ? 2 : n < (1u << 30) ? 4 : 8; }

}  // namespace

// The ngtcp2 callbacks: each runs inside an ngtcp2 call, which the connection
// only makes with its mutex held.
struct Callbacks {
  static Connection* self(void* user) { return static_cast<Connection*>(user); }

  static void rand(uint8_t* dest, size_t len, const ngtcp2_rand_ctx*) { randomBytes(dest, len); }

  static int newConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t len, void*) {
    *cid = randomCid(len);
    randomBytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    return 0;
  }

  static int handshakeCompleted(ngtcp2_conn*, void* user) {
    Connection* c = self(user);
    c->handshakeDone_ = true;
    c->established_.release();
    c->cv_.notify_all();
    return 0;
  }

  static int streamOpen(ngtcp2_conn* conn, int64_t id, void* user) {
    Connection* c = self(user);
    // The server adopts the first bidirectional stream its peer opens.
    if (c->isServer_ && !c->cfg_.multiStream && c->streamId_ < 0 && (id & 0x2) == 0 &&
        !ngtcp2_conn_is_local_stream(conn, id)) {
      c->streamId_ = id;
    }
    return 0;
  }

  static int recvStreamData(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t,
                            const uint8_t* data, size_t len, void* user, void*) {
    Connection* c = self(user);
    if (id != c->streamId_) {
      // Not our stream: take the bytes off the windows and drop them, or hand
      // them to the stream handler.
      const bool fin = (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0;
      if (c->streamHandler_) {
        c->streamHandler_(id, {data, len}, fin);
      } else if (c->cfg_.multiStream) {
        c->early_.push_back({id, std::vector<uint8_t>(data, data + len), fin});
      }
      ngtcp2_conn_extend_max_stream_offset(conn, id, len);
      ngtcp2_conn_extend_max_offset(conn, len);
      return 0;
    }
    c->recvBuf_.append(data, len);
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) c->recvFin_ = true;
    c->wake_ = true;
    return 0;
  }

  static int ackedStreamData(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t len, void* user,
                             void*) {
    Connection* c = self(user);
    if (id != c->streamId_) {
      c->ackedExtraLocked(id, offset + len);
      return 0;
    }
    c->streamOut_.acked(offset + len);
    return 0;
  }

  static int streamClose(ngtcp2_conn*, uint32_t, int64_t id, uint64_t, void* user, void*) {
    Connection* c = self(user);
    if (id == c->streamId_) {
      c->recvFin_ = true;
      c->cv_.notify_all();
    } else {
      c->extra_.erase(id);
      // Each stream of the peer that ends makes room for a new one, so a
      // long-lived connection never runs out of streams.
      if (c->cfg_.multiStream && !ngtcp2_conn_is_local_stream(c->conn_, id)) {
        if (id & 0x2) {
          ngtcp2_conn_extend_max_streams_uni(c->conn_, 1);
        } else {
          ngtcp2_conn_extend_max_streams_bidi(c->conn_, 1);
        }
      }
      if (c->streamHandler_) {
        c->streamHandler_(id, {}, true);
      } else if (c->cfg_.multiStream) {
        c->early_.push_back({id, {}, true});
      }
    }
    return 0;
  }

  static int streamReset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t, void* user, void*) {
    return streamClose(nullptr, 0, id, 0, user, nullptr);
  }

  static int recvDatagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t len, void* user) {
    Connection* c = self(user);
    // Media is worth less the older it gets: a reader that falls behind loses
    // the oldest datagrams.
    constexpr size_t kMaxQueued = 1024;
    if (c->dgramIn_.size() >= kMaxQueued) c->dgramIn_.pop_front();
    c->dgramIn_.emplace_back(data, data + len);
    c->wake_ = true;
    return 0;
  }

  static int extendStreamData(ngtcp2_conn*, int64_t, uint64_t, void* user, void*) {
    self(user)->streamBlocked_ = false;
    for (auto& [sid, out] : self(user)->extra_) out.blocked = false;
    return 0;
  }

  static int extendStreams(ngtcp2_conn*, uint64_t, void* user) {
    self(user)->cv_.notify_all();
    return 0;
  }

  static void logPrintf(void* user, const char* format, ...) {
    Connection* c = self(user);
    if (!c->trace_) return;
    std::array<char, 512> line{};
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line.data(), line.size(), format, ap);
    va_end(ap);
    if (n <= 0) return;
    c->trace_->libraryLine({line.data(), std::min(static_cast<size_t>(n), line.size() - 1)},
                           c->inType_, c->inSize_);
  }

  static ngtcp2_conn* getConn(ngtcp2_crypto_conn_ref* ref) {
    return static_cast<Connection*>(ref->user_data)->conn_;
  }

  static ngtcp2_callbacks table(bool server) {
    ngtcp2_callbacks cb{};
    if (server) {
      cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
      cb.client_initial = ngtcp2_crypto_client_initial_cb;
      cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.rand = rand;
    cb.get_new_connection_id = newConnectionId;
    cb.handshake_completed = handshakeCompleted;
    cb.stream_open = streamOpen;
    cb.recv_stream_data = recvStreamData;
    cb.acked_stream_data_offset = ackedStreamData;
    cb.stream_close = streamClose;
    cb.stream_reset = streamReset;
    cb.recv_datagram = recvDatagram;
    cb.extend_max_stream_data = extendStreamData;
    cb.extend_max_local_streams_bidi = extendStreams;
    return cb;
  }

  static void fill(const ConnConfig& cfg, ngtcp2_settings& s, ngtcp2_transport_params& p) {
    ngtcp2_settings_default(&s);
    ngtcp2_transport_params_default(&p);
    s.initial_ts = nowTs();
    s.handshake_timeout = static_cast<ngtcp2_duration>(cfg.handshakeTimeout.count());
    s.max_window = cfg.maxConnWindow;
    s.max_stream_window = cfg.maxStreamWindow;
    // A fixed packet size keeps the datagram limit the same for the whole
    // connection.
    s.max_tx_udp_payload_size = 1452;
    s.no_tx_udp_payload_size_shaping = 1;
    s.no_pmtud = 1;
    // BBR v2 rather than the library's default, CUBIC: CUBIC left slow start
    // at a few hundred kilobytes whenever one acknowledgement came late (a
    // peer busy writing a file chunk) and then kept the window on a plateau
    // for seconds, which held a file upload on loopback to under half of what
    // the path carries. BBR paces by the delivery rate and round trip it
    // measures and does not take one late acknowledgement for congestion.
    s.cc_algo = NGTCP2_CC_ALGO_BBR2;
    p.initial_max_stream_data_bidi_local = cfg.initialStreamWindow;
    p.initial_max_stream_data_bidi_remote = cfg.initialStreamWindow;
    p.initial_max_stream_data_uni = cfg.initialStreamWindow;
    p.initial_max_data = cfg.initialConnWindow;
    p.initial_max_streams_bidi = 100;
    p.initial_max_streams_uni = 100;
    p.max_idle_timeout = static_cast<ngtcp2_duration>(cfg.idleTimeout.count());
    p.max_datagram_frame_size = cfg.maxDatagramFrameSize;
    p.active_connection_id_limit = 7;
  }
};

Connection::Connection(Private, bool server, boost::asio::io_context& io, const ConnConfig& cfg,
                       Credentials creds, Session tls, const Endpoint& local,
                       const Endpoint& remote, PacketSink sink)
    : io_(io),
      cfg_(cfg),
      creds_(std::move(creds)),
      tls_(std::move(tls)),
      local_(local),
      remote_(remote),
      sink_(std::move(sink)),
      isServer_(server),
      timer_(io) {}

void Connection::initPath() {
  path_.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&localAddr_);
  path_.local.addrlen = toSockaddr(local_, localAddr_);
  path_.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&remoteAddr_);
  path_.remote.addrlen = toSockaddr(remote_, remoteAddr_);
  connRef_.get_conn = Callbacks::getConn;
  connRef_.user_data = this;
  gnutls_session_set_ptr(tls_.get(), &connRef_);
}

Status Connection::finishInit(int rv) {
  if (rv != 0) return libError(rv, "cannot make the connection");
  ngtcp2_conn_set_tls_native_handle(conn_, tls_.get());
  if (cfg_.keepAlive.count() > 0) {
    ngtcp2_conn_set_keep_alive_timeout(conn_, static_cast<ngtcp2_duration>(cfg_.keepAlive.count()));
  }
  return okStatus();
}

Result<std::shared_ptr<Connection>> Connection::client(boost::asio::io_context& io,
                                                       const ConnConfig& cfg, Credentials creds,
                                                       Session tls, const Endpoint& local,
                                                       const Endpoint& remote, PacketSink sink) {
  auto c = std::make_shared<Connection>(Private{}, false, io, cfg, std::move(creds), std::move(tls),
                                        local, remote, std::move(sink));
  c->initPath();
  ngtcp2_callbacks cb = Callbacks::table(false);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  Callbacks::fill(cfg, settings, params);
  ngtcp2_cid dcid = randomCid(18), scid = randomCid(17);
  c->startTrace(settings, scid);
  std::lock_guard lk(c->mu_);
  int rv = ngtcp2_conn_client_new(&c->conn_, &dcid, &scid, &c->path_, NGTCP2_PROTO_VER_V1, &cb,
                                  &settings, &params, nullptr, c.get());
  if (Status st = c->finishInit(rv); !st.ok()) return st;
  c->scheduleFlush();
  return c;
}

Result<std::shared_ptr<Connection>> Connection::server(boost::asio::io_context& io,
                                                       const ConnConfig& cfg, Credentials creds,
                                                       Session tls, const ngtcp2_pkt_hd& hd,
                                                       const Endpoint& local,
                                                       const Endpoint& remote, PacketSink sink) {
  auto c = std::make_shared<Connection>(Private{}, true, io, cfg, std::move(creds), std::move(tls),
                                        local, remote, std::move(sink));
  c->initPath();
  ngtcp2_callbacks cb = Callbacks::table(true);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  Callbacks::fill(cfg, settings, params);
  settings.token = hd.token;
  params.original_dcid = hd.dcid;
  ngtcp2_cid scid = randomCid(17);
  c->startTrace(settings, scid);
  std::lock_guard lk(c->mu_);
  int rv = ngtcp2_conn_server_new(&c->conn_, &hd.scid, &scid, &c->path_, hd.version, &cb, &settings,
                                  &params, nullptr, c.get());
  if (Status st = c->finishInit(rv); !st.ok()) return st;
  return c;
}

void Connection::startTrace(ngtcp2_settings& s, const ngtcp2_cid& scid) {
  if (!cfg_.tracer) return;
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (size_t i = 0; i < scid.datalen; ++i) {
    id += hex[scid.data[i] >> 4];
    id += hex[scid.data[i] & 15];
  }
  trace_ = cfg_.tracer(!isServer_, id);
  if (trace_) s.log_printf = Callbacks::logPrintf;
}

Connection::~Connection() {
  if (conn_ != nullptr) ngtcp2_conn_del(conn_);
}

void Connection::setEventHook(std::function<void()> hook) {
  std::lock_guard lk(mu_);
  hook_ = std::move(hook);
}

Status Connection::waitHandshake(const concurrency::Context& ctx) {
  int which = concurrency::select({concurrency::onSignal(established_), concurrency::onDone(ctx)},
                                  ctx.clock());
  std::unique_lock lk(mu_);
  if (handshakeDone_ && !closed_) return okStatus();
  if (closed_) return closeErr_;
  lk.unlock();
  (void)which;
  Error err = ctx.err();
  close("");
  return err;
}

Status Connection::openStream() {
  std::unique_lock lk(mu_);
  for (;;) {
    if (closed_) return closeErr_;
    if (streamId_ >= 0) return okStatus();
    if (handshakeDone_) {
      int64_t id = -1;
      int rv = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
      if (rv == 0) {
        streamId_ = id;
        return okStatus();
      }
      if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) return libError(rv, "cannot open a stream");
    }
    cv_.wait(lk);
  }
}

Status Connection::write(std::vector<uint8_t> bytes,
                         std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(mu_);
  if (closed_) return closeErr_;
  if (streamId_ < 0) return errors::make("quic: no stream to write on");
  streamOut_.push(std::move(bytes));
  const uint64_t queued = streamOut_.queued();
  const uint64_t target = queued > kWriteAhead ? queued - kWriteAhead : 0;
  scheduleFlush();
  while (!closed_ && streamOut_.sent() < target) {
    sendWaitTarget_ = std::min(sendWaitTarget_, target);
    if (sendCv_.wait_until(lk, deadline) == std::cv_status::timeout && !closed_ &&
        streamOut_.sent() < target) {
      return kandro::Error(std::make_shared<NetOpError>(
          "write", "udp", remote_.address().to_string(), ErrIODeadline, true));
    }
  }
  if (streamOut_.sent() >= target) return okStatus();
  return closeErr_;
}

void Connection::queueWrite(std::vector<uint8_t> bytes) { queueWrite({}, std::move(bytes)); }

void Connection::queueWrite(std::span<const uint8_t> head, std::vector<uint8_t> bytes) {
  std::lock_guard lk(mu_);
  if (closed_ || streamId_ < 0 || (head.empty() && bytes.empty())) return;
  streamOut_.push(std::vector<uint8_t>(head.begin(), head.end()));
  streamOut_.push(std::move(bytes));
  scheduleFlush();
}

void Connection::releaseWrittenTo(SendChunks::Release release) {
  std::lock_guard lk(mu_);
  streamOut_.releaseTo(release);
}

void Connection::closeWrite() {
  std::lock_guard lk(mu_);
  if (closed_ || streamId_ < 0 || finQueued_) return;
  finQueued_ = true;
  scheduleFlush();
}

Status Connection::readExact(std::span<uint8_t> dst) {
  std::unique_lock lk(mu_);
  size_t done = 0;
  // Takes bytes as they come, so that a record larger than the receive
  // window keeps the window moving.
  while (done < dst.size()) {
    cv_.wait(lk, [&] { return !recvBuf_.empty() || recvFin_ || closed_; });
    if (recvBuf_.empty()) return closed_ ? closeErr_ : ErrStreamEnded;
    const size_t n = recvBuf_.read(dst.subspan(done));
    done += n;
    if (!closed_) consumedLocked(n);
  }
  return okStatus();
}

size_t Connection::readSome(std::span<uint8_t> dst) {
  std::lock_guard lk(mu_);
  const size_t n = recvBuf_.read(dst);
  if (n > 0 && !closed_) consumedLocked(n);
  return n;
}

void Connection::takeStreamData(std::vector<uint8_t>& out) {
  std::lock_guard lk(mu_);
  if (recvBuf_.empty()) return;
  const size_t n = recvBuf_.takeAll(out);
  if (!closed_) consumedLocked(n);
}

bool Connection::streamEnded() const {
  std::lock_guard lk(mu_);
  return recvFin_ && recvBuf_.empty();
}

void Connection::consumedLocked(size_t n) {
  if (streamId_ >= 0) ngtcp2_conn_extend_max_stream_offset(conn_, streamId_, n);
  ngtcp2_conn_extend_max_offset(conn_, n);
  scheduleFlush();
}

int64_t Connection::maxDatagramPayload() const {
  std::lock_guard lk(mu_);
  if (!handshakeDone_ || closed_) return 0;
  const ngtcp2_transport_params* p = ngtcp2_conn_get_remote_transport_params(conn_);
  if (p == nullptr || p->max_datagram_frame_size == 0) return 0;
  // The DATAGRAM frame (type and length before the data) must fit both the
  // peer's frame limit and one short-header packet (flags, connection ID, a
  // packet number of up to 4 bytes, the 16-byte AEAD tag).
  auto byFrame = static_cast<int64_t>(p->max_datagram_frame_size) - 1 -
                 static_cast<int64_t>(varintLen(p->max_datagram_frame_size));
  auto room = static_cast<int64_t>(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_)) - 1 -
              static_cast<int64_t>(ngtcp2_conn_get_dcid(conn_)->datalen) - 4 - 16;
  int64_t byPacket = room - 1 - static_cast<int64_t>(varintLen(static_cast<uint64_t>(room)));
  return std::max<int64_t>(0, std::min(byFrame, byPacket));
}

Status Connection::sendDatagram(std::span<const uint8_t> bytes) {
  int64_t limit = maxDatagramPayload();
  std::lock_guard lk(mu_);
  if (closed_) return closeErr_;
  if (!handshakeDone_) return errors::make("quic: handshake not complete");
  if (static_cast<int64_t>(bytes.size()) > limit) {
    return kandro::Error(std::make_shared<DatagramTooLargeError>(limit));
  }
  constexpr size_t kMaxQueued = 512;
  if (dgramOut_.size() >= kMaxQueued) dgramOut_.pop_front();
  dgramOut_.emplace_back(bytes.begin(), bytes.end());
  scheduleFlush();
  return okStatus();
}

Result<std::vector<uint8_t>> Connection::recvDatagram() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !dgramIn_.empty() || closed_; });
  if (dgramIn_.empty()) return closeErr_;
  std::vector<uint8_t> d = std::move(dgramIn_.front());
  dgramIn_.pop_front();
  return d;
}

void Connection::takeDatagrams(std::vector<std::vector<uint8_t>>& out) {
  std::lock_guard lk(mu_);
  while (!dgramIn_.empty()) {
    out.push_back(std::move(dgramIn_.front()));
    dgramIn_.pop_front();
  }
}

bool Connection::isClosed() const {
  std::lock_guard lk(mu_);
  return closed_;
}

bool Connection::finished() const {
  std::lock_guard lk(mu_);
  return closed_ && !closePending_;
}

kandro::Error Connection::closeError() const {
  std::lock_guard lk(mu_);
  return closeErr_;
}

std::string Connection::peerCloseReason() const {
  std::lock_guard lk(mu_);
  return peerReason_;
}

kandro::Error Connection::libError(int rv, const char* what) {
  return errors::format("quic: {}: {}", what, ngtcp2_strerror(rv));
}

}  // namespace kandro::transport::quic
