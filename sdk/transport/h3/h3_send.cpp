// The send side of HTTP3Transport: queued POSTs, frames posted apart and media
// datagrams.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/eventstream/frame_post.h"
#include "sdk/transport/h3/h3_transport.h"

namespace kandro::transport {

namespace log = kandro::logger;

namespace {

constexpr std::string_view kName = "HTTP/3";

PendingHTTP3Send makeItem(frame::FrameType type, frame::EncodedFrame data) {
  return PendingHTTP3Send{type, std::move(data)};
}

}  // namespace

Status HTTP3Transport::SendFrame(const frame::Frame& f) {
  return transport::SendFrame(ctx_, close_, f, queues_, makeItem, kName);
}

void HTTP3Transport::sendWorker(concurrency::BoundedQueue<PendingHTTP3Send>& q) {
  for (;;) {
    auto item = q.pop(ctx_);
    if (!item.ok()) return;
    doHTTPPost(std::move(*item), true);
  }
}

void HTTP3Transport::doHTTPPost(PendingHTTP3Send item, bool reportFailure) {
  FramePost post;
  post.client = client_.get();
  post.addr = addr_;
  post.token = tokens_->Token();
  post.sessionID = SessionID();
  post.frameType = item.frameType;
  if (reportFailure) post.onSendFailed = opts_.OnSendFailed;
  post.clock = &clock_;
  DoHTTPPost(ctx_, post, std::move(item.data), recvCh_);
}

Status HTTP3Transport::SendFrameApart(const frame::Frame& f) {
  if (close_.isClosed()) return errors::make("HTTP/3 transport closed");
  if (urgent_.fetch_add(1) + 1 > h3MaxUrgent) {
    urgent_.fetch_sub(1);
    return errors::make("HTTP/3: too many urgent requests under way");
  }
  auto enc = frame::EncodePooled(f);
  if (!enc.ok()) {
    urgent_.fetch_sub(1);
    return errors::wrap(enc.error(), "frame encode failed");
  }
  auto item = std::make_shared<PendingHTTP3Send>(makeItem(f.Type, std::move(*enc)));
  tasks_.spawn("http3 request apart", [this, item] {
    doHTTPPost(std::move(*item), false);
    urgent_.fetch_sub(1);
  });
  return okStatus();
}

Status HTTP3Transport::SendFrameMedia(const frame::Frame& f) {
  if (close_.isClosed()) return errors::make("HTTP/3 transport closed");
  Conn conn;
  int64_t stream = -1;
  {
    std::lock_guard lk(streamMu_);
    conn = streamConn_;
    stream = requestStream_;
  }
  if (!conn || stream < 0 || !datagramsOK_.load()) {
    return errors::make(
        "HTTP/3 media datagrams not available on this connection (see MediaDatagramsSupported)");
  }
  auto enc = frame::EncodePooled(f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  // The connection copies the bytes into its send queue, so the pooled
  // buffer goes back either way.
  Status st = conn->sendDatagram(stream, enc->bytes());
  frame::PutBuffer(std::move(*enc));
  if (!st.ok()) return errors::wrap(mediaSendError(st), "h3 datagram send failed");
  return okStatus();
}

}  // namespace kandro::transport
