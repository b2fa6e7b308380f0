// The media-only session on a call's own connection: HELLO and AUTH sent
// straight on the connection, a wait for the service's ROUTE, and the frame
// handlers that route everything arriving on that connection into the client
// for the life of the connection (until the next handshake replaces them).
//
// The AUTH carries the access token; it never reaches a log line.
//
// Thread safety: performCallHandshake runs on the dialling task (or the
// reconnect path); the installed handlers run on the connection's reading
// task and never block.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrCallRouteTimeout =
    errors::sentinel("timeout waiting for escalation handshake ROUTE response");

// What the handshake and the handlers use of the client.
struct CallHandshakeEnv {
  concurrency::Clock* clock = &concurrency::Clock::system();
  std::shared_ptr<logger::Logger> logger;
  // The client's life; its end ends a waiting handshake.
  concurrency::Context ctx;
  std::function<std::string()> freshToken;
  // End-to-end encryption is on (a key manager exists).
  std::function<bool()> e2ee;
  // The client's incoming handler, its delivery by frame type, the keyframe
  // request and media feedback handlers, and its received-media queue
  // (false when full).
  std::function<void(frame::FramePtr)> incoming;
  std::function<void(frame::FramePtr)> deliver;
  std::function<void(frame::FramePtr)> keyframeRequest;
  std::function<void(frame::FramePtr)> mediaFeedback;
  std::function<bool(frame::FramePtr&)> offerMedia;
  // True when a heartbeat is the echo of a pending drain probe (consumed).
  std::function<bool(uint32_t streamID)> matchesDrainWait;
};

// The HELLO and AUTH records of a media-only session.
std::string callHelloRecord(bool e2ee);
std::string callAuthRecord(const std::string& token);

// Opens the media-only session: none once ROUTE arrived. Errors: "escalation
// hello failed: ...", "escalation auth failed: ...", the ROUTE timeout
// (sdk.client.handshake_timeout), "server rejected escalation handshake: "
// with the service's error payload, or the client context's error.
Status performCallHandshake(transport::Transport& inner, const CallHandshakeEnv& env);

// An error frame whose JSON payload names, as "original_type", an operation
// that waits for its answer.
bool isOperationErrorFrame(const frame::Frame& f);

}  // namespace kandro::client
