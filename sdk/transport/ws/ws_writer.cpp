// The writer task of WsTransport: the one owner of socket writes, serving the
// handshake queue, pings and the send queues by priority. Once a frame may be
// written, the frames waiting behind it join it in one batch that the
// connection writes back to back under one deadline; from then on the io
// thread takes the frames that come itself, kicked by SendFrame, until the
// writer's own turn comes (HELLO or AUTH, a ping, a lost session, the end).
#include <boost/asio/post.hpp>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "sdk/transport/ws/ws_transport.h"

namespace kandro::transport {

using concurrency::after;
using concurrency::Case;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;
using concurrency::trySelect;
namespace log = kandro::logger;

namespace {

// Bytes in one batch at most, next to the limit of wsBatchFrames frames: a
// batch shares one deadline, and a frame of a higher priority that comes
// while a batch is written waits for it.
constexpr size_t kBatchBytes = 256 * 1024;

}  // namespace

void WsTransport::writePump() {
  const auto interval =
      config::GetDuration("sdk.transport.ws.ping_interval", std::chrono::seconds(20));
  nextPing_ = clock_.deadlineAfter(interval);
  auto& nextPing = nextPing_;

  for (;;) {
    // Each turn takes at most one entry: a handshake frame into `handshake`
    // or an encoded frame into `bytes`; a turn that takes neither is a ping
    // or the end of the transport.
    if (!carried_.empty() && !ctx_.done()) {
      // Frames of a batch that a failed write did not reach go first.
      frame::EncodedFrame first = std::move(carried_.front());
      carried_.pop_front();
      doWrite(std::move(first));
      continue;
    }
    std::optional<HandshakeWrite> handshake;
    std::optional<frame::EncodedFrame> bytes;
    const Case pingDue = after(clock_, nextPing);
    const Case closing = onDone(ctx_);

    // HELLO, AUTH, high-priority frames and pings go first, normal and media
    // frames next, and low-priority frames only when nothing else waits.
    const bool tookUrgent = trySelect({pingDue, writeHandshakeCh_.recv(handshake),
                                       writeHighCh_.recv(bytes), closing}) >= 0;
    const bool tookNormal =
        !tookUrgent && trySelect({writeNormalCh_.recv(bytes), writeMediaCh_.recv(bytes)}) >= 0;
    if (!tookUrgent && !tookNormal) {
      // Nothing is ready: wait for whichever comes first.
      (void)select(
          {pingDue, writeHandshakeCh_.recv(handshake), writeHighCh_.recv(bytes),
           writeNormalCh_.recv(bytes), writeMediaCh_.recv(bytes), writeLowCh_.recv(bytes), closing},
          clock_);
    }
    // The frame has left the queues: a sender waiting until the transport is
    // ready for more hands over its next frame while this one is written.
    if (bytes) frameTaken_.notifyAll();

    if (handshake) {
      writeNow(std::move(*handshake));
    } else if (bytes) {
      doWrite(std::move(*bytes));
    } else if (ctx_.done()) {
      return;
    } else if (clock_.now() >= nextPing) {
      writePing();
      nextPing = clock_.deadlineAfter(interval);
    }
  }
}

void WsTransport::writePing() {
  Conn c;
  {
    std::shared_lock lk(mu_);
    c = conn_;
  }
  if (!c) return;
  std::lock_guard wl(writeMu_);
  auto deadline =
      config::GetDuration("sdk.transport.ws.ping_write_deadline", std::chrono::seconds(5));
  if (Status s = c->ping("ping", deadline); !s.ok()) {
    log::S()->debug("ws ping write failed, signaling disconnect", {log::err(s)});
    signalDisconnect(c);
  }
}

bool WsTransport::waitSessionOpen() {
  const auto deadline = clock_.deadlineAfter(wsWriteWait);
  for (;;) {
    if (gate_.isOpen()) return true;
    concurrency::Signal opened = gate_.opened();
    std::optional<HandshakeWrite> handshake;
    (void)select({after(clock_, deadline), onSignal(opened), writeHandshakeCh_.recv(handshake),
                  onDone(ctx_)},
                 clock_);
    if (handshake) {
      // HELLO and AUTH go out while other frames wait for the ROUTE they
      // bring.
      writeNow(std::move(*handshake));
    } else if (ctx_.done()) {
      return false;
    } else if (clock_.now() >= deadline) {
      return gate_.isOpen();
    }
    // Otherwise the gate opened: the next turn returns.
  }
}

void WsTransport::doWrite(frame::EncodedFrame bytes) {
  for (;;) {
    if (!waitSessionOpen()) {
      if (!ctx_.done()) {
        log::S()->warn("ws write: session not open after waiting for the handshake, dropping frame",
                       {log::duration("waited", wsWriteWait)});
      }
      dropFrame(std::move(bytes));
      return;
    }
    auto conn = awaitConnForWrite();
    if (!conn) {
      if (!ctx_.done()) {
        log::S()->warn("ws write: no connection after waiting for reconnect, dropping frame",
                       {log::duration("waited", wsWriteWait)});
      }
      dropFrame(std::move(bytes));
      return;
    }
    // The connection changed while we waited: wait for its session.
    if (!gate_.isOpen()) continue;
    writeOn(*conn, std::move(bytes));
    return;
  }
}

void WsTransport::writeNow(HandshakeWrite hw) {
  auto conn = awaitConnForWrite();
  if (!conn) {
    if (!ctx_.done()) {
      log::S()->warn("ws write: no connection after waiting for reconnect, dropping frame",
                     {log::duration("waited", wsWriteWait)});
    }
    return;
  }
  // A HELLO or AUTH meant for an earlier connection is never written on a
  // later one: the client sends new ones after a reconnect.
  if (connID_.load() != hw.connID) {
    log::S()->debug("ws write: dropping a handshake frame of a replaced connection");
    return;
  }
  std::lock_guard wl(writeMu_);
  auto deadline =
      config::GetDuration("sdk.transport.ws.close_write_deadline", std::chrono::seconds(10));
  if (Status s = (*conn)->write(hw.data.bytes(), deadline); !s.ok()) {
    log::S()->error("ws write failed", {log::err(s)});
    signalDisconnect(*conn);
  }
}

bool WsTransport::writerNeeded() const {
  return !writeHandshakeCh_.empty() || ctx_.done() || clock_.now() >= nextPing_;
}

std::optional<frame::EncodedFrame> WsTransport::nextWaiting() {
  std::optional<frame::EncodedFrame> next;
  if (!carried_.empty()) {
    next = std::move(carried_.front());
    carried_.pop_front();
    return next;
  }
  if ((next = writeHighCh_.tryPop())) return next;
  if (trySelect({writeNormalCh_.recv(next), writeMediaCh_.recv(next)}) >= 0) return next;
  return writeLowCh_.tryPop();
}

void WsTransport::gatherBatch() {
  size_t bytes = batch_.front().size();
  // HELLO, AUTH and a due ping are served by the next turn of the writer.
  if (writerNeeded()) return;
  bool took = false;
  while (batch_.size() < wsBatchFrames && bytes < kBatchBytes) {
    std::optional<frame::EncodedFrame> next = nextWaiting();
    if (!next) break;
    took = true;
    bytes += next->size();
    batch_.push_back(std::move(*next));
  }
  if (took) frameTaken_.notifyAll();
}

ws::WsConnection::MessageList WsTransport::batchMessages() {
  for (size_t i = 0; i < batch_.size(); ++i) batchBytes_[i] = batch_[i].bytes();
  return {batchBytes_.data(), batch_.size()};
}

void WsTransport::endDrainWait() {
  drainIdle_.store(false, std::memory_order_relaxed);
  waitingConn_.reset();
}

void WsTransport::kickDrain() {
  // Pairs with the fence in the refill: either its second look finds what
  // was queued before this call, or this call finds the go waiting.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!drainIdle_.load(std::memory_order_relaxed) || !drainIdle_.exchange(false)) return;
  boost::asio::post(io_, [this] {
    if (Conn waiting = std::move(waitingConn_)) waiting->resumeWrites();
  });
}

void WsTransport::writeOn(const Conn& conn, frame::EncodedFrame bytes) {
  batch_.push_back(std::move(bytes));
  gatherBatch();
  // Runs on the io thread while this task waits for the go: the batch just
  // written goes back to the pool, and the frames that came meanwhile follow
  // in the same go while the session of this connection stays open and
  // nothing else needs the writer. When nothing waits, the go waits on the
  // io thread for SendFrame's kick.
  const ws::WsConnection::Refill refill = [this, &conn]() -> ws::WsConnection::Refilled {
    batch_.clear();
    for (bool lookedAgain = false;; lookedAgain = true) {
      if (!gate_.isOpen() || writerNeeded()) break;
      {
        std::shared_lock lk(mu_);
        if (conn_ != conn) break;
      }
      std::optional<frame::EncodedFrame> next = nextWaiting();
      if (next) {
        endDrainWait();
        batch_.push_back(std::move(*next));
        frameTaken_.notifyAll();
        gatherBatch();
        return {batchMessages()};
      }
      if (lookedAgain) return {ws::WsConnection::MessageList{}, true};
      // The go is about to wait: a frame queued after the first look either
      // shows in the second or finds the flag up and kicks.
      waitingConn_ = conn;
      drainIdle_.store(true, std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    endDrainWait();
    return {};
  };

  ws::WsConnection::WriteOutcome out;
  {
    std::lock_guard wl(writeMu_);
    auto deadline =
        config::GetDuration("sdk.transport.ws.close_write_deadline", std::chrono::seconds(10));
    concurrency::Signal ended;
    conn->startWriteBatch(batchMessages(), deadline, refill,
                          [&out, ended](ws::WsConnection::WriteOutcome o) {
                            out = std::move(o);
                            ended.release();
                          });
    // A ping that falls due or the end of the transport needs this task: the
    // go ends at its next refill, which the kick brings about at once when
    // the go waits.
    if (select({onSignal(ended), after(clock_, nextPing_), onDone(ctx_)}, clock_) != 0) {
      kickDrain();
      ended.wait();
    }
  }
  if (!out.status.ok()) {
    log::S()->error("ws write failed", {log::err(out.status)});
    signalDisconnect(conn);
    dropFrame(std::move(batch_[out.written]));
    // The frames after the failed one never reached the socket: they wait
    // for the next connection like frames still queued.
    for (size_t i = out.written + 1; i < batch_.size(); ++i) {
      carried_.push_back(std::move(batch_[i]));
    }
  }
  batch_.clear();  // the buffers go back to the pool
}

void WsTransport::dropFrame(frame::EncodedFrame bytes) {
  // A frame that never reached the service goes back to its sender, which may
  // send it again (the client puts messages back into its outbox).
  if (opts_.OnSendFailed && !ctx_.done()) opts_.OnSendFailed(bytes.bytes());
}

}  // namespace kandro::transport
