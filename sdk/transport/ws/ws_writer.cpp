// The writer task of WsTransport: the one owner of socket writes, serving the
// handshake queue, pings and the send queues by priority.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "sdk/transport/ws/ws_transport.h"

namespace kandro::transport {

using concurrency::after;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;
using concurrency::trySelect;
namespace log = kandro::logger;

void WsTransport::writePump() {
  const auto interval =
      config::GetDuration("sdk.transport.ws.ping_interval", std::chrono::seconds(20));
  auto nextPing = clock_.deadlineAfter(interval);

  for (;;) {
    std::optional<frame::EncodedFrame> high, normal, media, low;
    std::optional<handshakeWrite> hs;
    enum { Tick, High, Handshake, Done, Normal, Media, Low, None };
    int what = None;

    // Handshake frames, high-priority frames and pings first, then the normal
    // and media queues, and the low queue only when nothing else waits.
    switch (trySelect({after(clock_, nextPing), writeHighCh_.recv(high), writeHandshakeCh_.recv(hs),
                       onDone(ctx_)})) {
      case 0:
        what = Tick;
        break;
      case 1:
        what = High;
        break;
      case 2:
        what = Handshake;
        break;
      case 3:
        what = Done;
        break;
      default:
        switch (trySelect({writeNormalCh_.recv(normal), writeMediaCh_.recv(media)})) {
          case 0:
            what = Normal;
            break;
          case 1:
            what = Media;
            break;
          default:
            switch (select({after(clock_, nextPing), writeLowCh_.recv(low),
                            writeNormalCh_.recv(normal), writeMediaCh_.recv(media),
                            writeHighCh_.recv(high), writeHandshakeCh_.recv(hs), onDone(ctx_)},
                           clock_)) {
              case 0:
                what = Tick;
                break;
              case 1:
                what = Low;
                break;
              case 2:
                what = Normal;
                break;
              case 3:
                what = Media;
                break;
              case 4:
                what = High;
                break;
              case 5:
                what = Handshake;
                break;
              default:
                what = Done;
                break;
            }
        }
    }

    switch (what) {
      case Done:
        return;
      case Tick:
        writePing();
        nextPing = clock_.deadlineAfter(interval);
        break;
      case Handshake:
        writeNow(std::move(*hs));
        break;
      case High:
        doWrite(std::move(*high));
        break;
      case Normal:
        doWrite(std::move(*normal));
        break;
      case Media:
        doWrite(std::move(*media));
        break;
      case Low:
        doWrite(std::move(*low));
        break;
      default:
        break;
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
  if (gate_.isOpen()) return true;
  const auto deadline = clock_.deadlineAfter(wsWriteWait);
  for (;;) {
    if (gate_.isOpen()) return true;
    concurrency::Signal opened = gate_.opened();
    std::optional<handshakeWrite> hs;
    switch (select(
        {after(clock_, deadline), onSignal(opened), writeHandshakeCh_.recv(hs), onDone(ctx_)},
        clock_)) {
      case 0:
        return gate_.isOpen();
      case 1:
        break;
      case 2:
        // HELLO and AUTH go out while other frames wait for the ROUTE they
        // bring.
        if (hs) writeNow(std::move(*hs));
        break;
      default:
        return false;
    }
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

void WsTransport::writeNow(handshakeWrite hw) {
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

void WsTransport::writeOn(const Conn& conn, frame::EncodedFrame bytes) {
  Status s;
  {
    std::lock_guard wl(writeMu_);
    auto deadline =
        config::GetDuration("sdk.transport.ws.close_write_deadline", std::chrono::seconds(10));
    s = conn->write(bytes.bytes(), deadline);
  }
  if (!s.ok()) {
    log::S()->error("ws write failed", {log::err(s)});
    signalDisconnect(conn);
    dropFrame(std::move(bytes));
  }
}

void WsTransport::dropFrame(frame::EncodedFrame bytes) {
  // A frame that never reached the service goes back to its sender, which may
  // send it again (the client puts messages back into its outbox).
  if (opts_.OnSendFailed && !ctx_.done()) opts_.OnSendFailed(bytes.bytes());
}

}  // namespace kandro::transport
