// The frame POST of the HTTP transports: one request per frame to
// "/frames", and the handshake answers that come back in its response (the
// HELLO answer, and the ROUTE that opens the session in the AUTH answer).
//
// Thread safety: every function may be called from any thread; nothing is
// kept between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "pkg/frame/encoded_frame.h"
#include "pkg/frame/frame.h"
#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/eventstream/receive.h"

namespace kandro::transport {

using SendFailedHook = std::function<void(std::span<const uint8_t>)>;

// At most this much of an AUTH answer is read.
inline constexpr size_t kRouteAnswerLimit = 4096;
// At most this much of a failed POST's answer is read for the log.
inline constexpr size_t kErrorBodyLogLimit = 4096;

struct FramePost {
  HttpClient* client = nullptr;
  std::string addr;       // "host:port"
  std::string token;      // bearer token, read by the caller for this POST
  std::string sessionID;  // left out of the request when empty
  frame::FrameType frameType = 0;
  // Told about the encoded frame when the POST failed; may be empty. It runs
  // on the caller's thread and copies what it keeps.
  SendFailedHook onSendFailed;
  // The clock of the request deadline.
  concurrency::Clock* clock = &concurrency::Clock::system();
};

// Posts one encoded frame and handles its answer; the buffer goes back to the
// pool afterwards whatever happened. The deadline of the whole exchange is the
// setting `sdk.transport.sse.request_timeout` (45 s). Handshake answers are
// queued on `q`:
// - HELLO answered 200: the frame at the front of the body, if any;
// - AUTH answered 200: the ROUTE frame at the front of the body. An error
//   frame there is queued as it is, so that the handshake fails with the
//   service's reason. An answer that cannot be read, is empty, or holds no
//   frame or a frame of another type is replaced by a synthetic ROUTE with
//   the payload "{}": the session opens, and the service's own ROUTE may
//   still come on the event stream.
// A POST without an answer or answered with another status is logged and
// reported to the hook.
void DoHTTPPost(const concurrency::Context& ctx, const FramePost& post, frame::EncodedFrame data,
                ReceiveQueue& q);

// Sets "x-app-state" on an event-stream request when `appState` is set and
// gives a non-empty text.
void setAppStateHeader(HttpRequest& req, const std::function<std::string()>& appState);

}  // namespace kandro::transport
