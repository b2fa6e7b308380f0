#include "sdk/client/calls/call_handshake.h"

#include <mutex>

#include "internal/concurrency/select.h"
#include "internal/concurrency/signal.h"
#include "internal/config/config.h"
#include "internal/logger/outside_text.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_document.h"
#include "pkg/frame/json_writer.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// The handshake's outcome: the first ROUTE (an empty error) or the first
// rejection; later offers are dropped.
struct RouteSignal {
  std::mutex mu;
  Error outcome;
  concurrency::Signal done;
  void offer(Error e) {
    std::lock_guard lk(mu);
    if (done.released()) return;
    outcome = std::move(e);
    done.release();
  }
  Error get() {
    std::lock_guard lk(mu);
    return outcome;
  }
};

frame::FramePtr directFrame(frame::FrameType type, std::string payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
  return f;
}

}  // namespace

std::string callHelloRecord(bool e2ee) {
  frame::JsonWriter w;
  w.beginObject();
  w.key("version");
  w.signedInt(1);
  w.key("features");
  w.beginArray();
  for (const char* f : {"messaging", "rooms", "presence", "keyframe_request", "media_feedback"}) {
    w.string(f);
  }
  if (e2ee) w.string("e2ee_call");
  w.endArray();
  w.key("media_only");
  w.boolean(true);
  w.endObject();
  return w.take();
}

std::string callAuthRecord(const std::string& token) {
  frame::JsonWriter w;
  w.beginObject();
  w.key("token");
  w.string(token);
  w.key("user_id");
  w.string(token);
  w.key("media_only");
  w.boolean(true);
  w.endObject();
  return w.take();
}

bool isOperationErrorFrame(const frame::Frame& f) {
  const auto doc = frame::parseJsonDocument(f.Payload.text());
  if (!doc || !doc->is_object()) return false;
  auto it = doc->find("original_type");
  if (it == doc->end() || !it->is_number_integer()) return false;
  const auto t = it->get<int64_t>();
  return t > 0 && t <= 0xFFFF && frame::isOpErrorType(static_cast<frame::FrameType>(t));
}

Status performCallHandshake(transport::Transport& inner, const CallHandshakeEnv& env) {
  auto route = std::make_shared<RouteSignal>();
  auto routed = std::make_shared<std::atomic<bool>>(false);

  inner.OnFrame([env, route, routed](frame::FramePtr f) {
    switch (f->Type) {
      case frame::FrameRoute:
        routed->store(true);
        route->offer(Error());
        return;
      case frame::FrameHeartbeat:
        if (env.matchesDrainWait && env.matchesDrainWait(f->StreamID)) return;
        env.incoming(std::move(f));
        return;
      case frame::FrameError:
        if (!routed->load()) {
          route->offer(errors::make("server rejected escalation handshake: " +
                                    std::string(f->Payload.text())));
        } else if (isOperationErrorFrame(*f)) {
          env.incoming(std::move(f));
        } else {
          env.logger->warn("escalated call session: server error",
                           {log::str("payload", logger::boundedOutsideText(f->Payload.text()))});
        }
        return;
      case frame::FrameKeyframeRequest:
        env.keyframeRequest(std::move(f));
        return;
      case frame::FrameMediaFeedback:
        env.mediaFeedback(std::move(f));
        return;
      default:
        env.deliver(std::move(f));
    }
  });
  inner.OnMediaFrame([env](frame::FramePtr f) {
    // A full queue drops the frame (its deleter returns it to the pool).
    (void)env.offerMedia(f);
  });

  if (Status s = inner.SendFrame(*directFrame(frame::FrameHello, callHelloRecord(env.e2ee())));
      !s.ok()) {
    return errors::wrap(s, "escalation hello failed");
  }
  if (Status s = inner.SendFrame(*directFrame(frame::FrameAuth, callAuthRecord(env.freshToken())));
      !s.ok()) {
    return errors::wrap(s, "escalation auth failed");
  }
  const auto timeout =
      config::GetDuration("sdk.client.handshake_timeout", std::chrono::seconds(10));
  auto& clock = *env.clock;
  switch (concurrency::select({concurrency::onDone(env.ctx), concurrency::onSignal(route->done),
                               concurrency::after(clock, clock.deadlineAfter(timeout))},
                              clock)) {
    case 0:
      return env.ctx.err();
    case 1:
      return route->get();
    default:
      return ErrCallRouteTimeout;
  }
}

}  // namespace kandro::client
