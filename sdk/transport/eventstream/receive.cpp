#include "sdk/transport/eventstream/receive.h"

#include <algorithm>

#include "internal/json/base64.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"

namespace kandro::transport {

namespace log = kandro::logger;

void processSSEFrame(const concurrency::Context& ctx, std::string_view data, ReceiveQueue& q) {
  auto decoded = kandro::json::base64Decode(data);
  if (!decoded) {
    log::S()->warn("SSE decode failed", {log::err(errors::make("illegal base64 data"))});
    return;
  }
  std::vector<uint8_t> bytes = std::move(*decoded);
  frame::FramePtr f = frame::GetFrame();
  if (Status s = frame::DecodeInto(*f, bytes); !s.ok()) {
    // The header's description only: payload bytes can carry tokens.
    log::S()->warn("SSE frame decode failed", {log::err(s), log::uinteger("len", bytes.size()),
                                               log::str("frame", frame::describeForLog(bytes))});
    return;
  }
  // The frame takes the decoded bytes over: the payload moves to the front of
  // the same buffer instead of being copied into a new one.
  const size_t payloadLen = f->Payload.size();
  if (f->Payload.present()) {
    std::copy(bytes.begin() + frame::kHeaderSize,
              bytes.begin() + static_cast<std::ptrdiff_t>(frame::kHeaderSize + payloadLen),
              bytes.begin());
    bytes.resize(payloadLen);
    f->Payload = frame::PayloadBytes::own(std::move(bytes));
  }
  (void)deliverReceived(ctx, q, std::move(f));
}

bool deliverReceived(const concurrency::Context& ctx, ReceiveQueue& q, frame::FramePtr f) {
  if (frame::isMediaType(f->Type)) {
    (void)q.tryPush(f);  // a full queue drops media rather than hold the reader
    return true;
  }
  return q.push(f, ctx).ok();
}

void ReceiveLoop(const concurrency::Context& ctx, ReceiveQueue& q, FrameHandlers& handlers) {
  for (;;) {
    auto f = q.pop(ctx);
    if (!f.ok()) return;
    FrameHandler handler = handlers.forType((*f)->Type);
    if (handler) handler(std::move(*f));
  }
}

}  // namespace kandro::transport
