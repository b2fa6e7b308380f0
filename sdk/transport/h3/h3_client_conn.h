// The client side of HTTP/3 over one multi-stream QUIC connection: the
// control stream with this side's SETTINGS (HTTP datagrams on, no QPACK
// dynamic table), the service's SETTINGS, request streams (HEADERS and DATA
// frames) with their streamed response bodies, and HTTP datagrams bound to a
// request stream.
//
// Thread safety: every operation may be called from any thread except the
// QUIC connection's io thread; several requests may run at once. A response
// body is read by one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "internal/concurrency/signal.h"
#include "internal/concurrency/waiter.h"
#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/h3/h3_frames.h"
#include "sdk/transport/h3/h3_qpack.h"
#include "sdk/transport/quic/quic_conn.h"

namespace kandro::transport::h3 {

class H3ClientConn : public std::enable_shared_from_this<H3ClientConn> {
 public:
  // Takes over a dialled connection (made with ConnConfig::multiStream),
  // opens the control stream and sends this side's SETTINGS.
  static Result<std::shared_ptr<H3ClientConn>> start(std::shared_ptr<quic::Connection> conn);
  ~H3ClientConn();

  // Sends the request (HEADERS, the body as one DATA frame, the end of the
  // stream) and waits for the response head under `ctx`; the body streams
  // afterwards. `streamId` receives the request stream's id.
  Result<HttpResponse> roundTrip(const HttpRequest& req, const concurrency::Context& ctx,
                                 int64_t* streamId = nullptr);

  // Released when the service's SETTINGS arrived (or the connection ended).
  concurrency::Signal settingsArrived() const { return settingsSignal_; }
  // True when the SETTINGS that arrived enable HTTP datagrams.
  bool peerDatagrams() const;

  // One HTTP datagram bound to the request stream `streamId`.
  Status sendDatagram(int64_t streamId, std::span<const uint8_t> body);
  // The next datagram bound to `streamId` (others are dropped); fails when the
  // connection ends. At most one reader.
  Result<std::vector<uint8_t>> recvDatagram(int64_t streamId);

  void close(const std::string& reason) { conn_->close(reason); }
  bool isClosed() const { return conn_->isClosed(); }
  quic::Connection& quicConn() { return *conn_; }

 private:
  friend class H3Body;
  struct StreamState {
    FrameReader reader;
    bool headersDone = false;
    int status = 0;
    HeaderList headers;
    std::deque<uint8_t> body;
    bool fin = false;
    Error err;
  };
  struct UniState {
    std::vector<uint8_t> prefix;
    std::optional<uint64_t> type;
    FrameReader reader;
  };

  explicit H3ClientConn(std::shared_ptr<quic::Connection> conn) : conn_(std::move(conn)) {}
  // io thread, under the QUIC connection's mutex.
  void onStreamData(int64_t id, std::span<const uint8_t> data, bool fin);
  void onRequestData(StreamState& st, int64_t id, std::span<const uint8_t> data, bool fin);
  void onUniData(UniState& st, std::span<const uint8_t> data);
  void endAllLocked(const Error& err);
  void forget(int64_t id);

  std::shared_ptr<quic::Connection> conn_;
  QpackEncoder encoder_;  // guarded by mu_
  QpackDecoder decoder_;  // guarded by mu_
  mutable std::mutex mu_;
  std::map<int64_t, StreamState> streams_;  // guarded by mu_
  std::map<int64_t, UniState> uni_;         // guarded by mu_
  std::map<uint64_t, uint64_t> settings_;   // guarded by mu_
  bool connEnded_ = false;                  // guarded by mu_
  concurrency::Signal settingsSignal_;
  mutable concurrency::WaitSource changed_;
};

// The QUIC settings the HTTP/3 connections start from.
quic::ConnConfig h3ConnConfig();

}  // namespace kandro::transport::h3
