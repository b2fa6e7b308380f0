// The call part: signalling and media control from the system dispatch (types 64 to 79):
// repeats of one call's signalling are dropped, a call that ends is cleared
// before the app hears of it, and the call listeners run on the call's own
// ordered queue. Payloads carry call encryption material, so log lines name
// the frame and the call, never the payload.
#include "sdk/client/calls/calls.h"
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

struct CallCase {
  frame::FrameType type;
  const char* received;   // info line
  const char* duplicate;  // debug line of a repeat
  HookSlot<void(const frame::Frame&)> Hooks::*listener;
  const char* listenerName;
};

constexpr CallCase kCallCases[] = {
    {frame::FrameCallInvite, "received FrameCallInvite", nullptr, &Hooks::onCallInvite,
     "onCallInvite"},
    {frame::FrameCallInviteAck, "received FrameCallInviteAck",
     "received duplicate FrameCallInviteAck, ignoring", &Hooks::onCallInviteAck, "onCallInviteAck"},
    {frame::FrameCallAnswered, "received FrameCallAnswered",
     "received duplicate FrameCallAnswered, ignoring", &Hooks::onCallAnswered, "onCallAnswered"},
    {frame::FrameCallRedirect, "received FrameCallRedirect",
     "received duplicate FrameCallRedirect, ignoring", &Hooks::onCallRedirect, "onCallRedirect"},
    {frame::FrameCallCancel, "received FrameCallCancel",
     "received duplicate FrameCallCancel, ignoring", &Hooks::onCallCancelled, "onCallCancelled"},
    {frame::FrameCallEnded, "received FrameCallEnded",
     "received duplicate FrameCallEnded, ignoring", &Hooks::onCallEnded, "onCallEnded"},
    {frame::FrameCallTimeout, "received FrameCallTimeout",
     "received duplicate FrameCallTimeout, ignoring", &Hooks::onCallTimeout, "onCallTimeout"},
};

const CallCase* findCase(frame::FrameType t) {
  for (const auto& c : kCallCases) {
    if (c.type == t) return &c;
  }
  return nullptr;
}

constexpr std::string_view kAnsweredElsewhere = "answered_elsewhere";

}  // namespace

void Calls::ownFrames(FrameRoutes& routes) {
  routes.own("calls",
             {frame::FrameCallInvite, frame::FrameCallInviteAck, frame::FrameCallAnswered,
              frame::FrameCallRedirect, frame::FrameCallCancel, frame::FrameCallEnded,
              frame::FrameCallTimeout, frame::FrameCallStatus, frame::FrameKeyframeRequest,
              frame::FrameMediaFeedback},
             [this](const frame::Frame& f) { handleFrame(f); });
}

void Calls::handleFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::FrameCallStatus:
      handleStatus(f);
      return;
    case frame::FrameKeyframeRequest:
      handleKeyframeRequest(f);
      return;
    case frame::FrameMediaFeedback:
      handleMediaFeedback(f);
      return;
    default:
      break;
  }
  const CallCase* c = findCase(f.Type);
  if (c == nullptr) return;
  const std::string callID = extractCallID(f.Payload.text());
  if (c->duplicate != nullptr && dedupFrame(callID, f.Type)) {
    env_.logger->debug(c->duplicate, {log::str("call_id", callID)});
    return;
  }
  auto logReceived = [&] {
    env_.logger->info(c->received,
                      {log::uinteger("frame_type", f.Type), log::str("call_id", callID),
                       log::uinteger("stream_id", f.StreamID)});
  };
  auto clearCall = [&] {
    // The media binding is found through the pending answer: it goes first.
    clearMediaTransport(callID);
    pendingAnswers_.erase(callID);
    clearDedupDeferred(callID);
  };
  switch (f.Type) {
    case frame::FrameCallInvite:
      logReceived();
      noteInvite(f.Payload.text());
      lateInviteCrypto(callID);
      break;
    case frame::FrameCallCancel: {
      const bool elsewhere = extractCancelReason(f.Payload.text()) == kAnsweredElsewhere;
      if (elsewhere) {
        auto answer = pendingAnswers_.find(callID);
        if (answer && (answer->streamID ^ env_.streamSalt) == f.StreamID) {
          env_.logger->debug(
              "received FrameCallCancel (answered_elsewhere) echoed back from our own winning "
              "answer, ignoring",
              {log::str("call_id", callID), log::uinteger("stream_id", f.StreamID)});
          return;
        }
      }
      clearCall();
      logReceived();
      forgetCall(callID, elsewhere ? f.StreamID : 0);
      break;
    }
    case frame::FrameCallEnded:
      clearCall();
      logReceived();
      forgetCallRoom(extractRoomID(f.Payload.text()));
      break;
    case frame::FrameCallTimeout:
      clearCall();
      logReceived();
      forgetCall(callID, 0);
      break;
    default:
      logReceived();
      break;
  }
  if (auto h = (env_.hooks.*(c->listener)).get()) {
    dispatchEvent(callID, c->listenerName, [h, copy = frameCopy(f)] { h(*copy); });
  }
  if (f.Type == frame::FrameCallRedirect) {
    dispatchEvent(callID, "handleCallRedirect",
                  [this, copy = frameCopy(f)] { handleRedirect(*copy); });
  }
}

void Calls::handleStatus(const frame::Frame& f) {
  auto st = frame::decodeJson<frame::CallStatus>(f.Payload.text());
  if (!st.ok() || st->CallID.empty()) {
    // The size only: a body is never logged.
    env_.logger->warn("malformed call status result",
                      {log::uinteger("payload_bytes", f.Payload.bytes().size())});
    return;
  }
  if (auto h = env_.hooks.onCallStatus.get()) {
    dispatchEvent("", "onCallStatus", [h, rec = *st] { h(rec.CallID, rec.State); });
  }
}

void Calls::clearDedupDeferred(const std::string& callID) {
  if (callID.empty()) return;
  const auto delay =
      config::GetDuration("sdk.client.call_dedup_clear_delay", std::chrono::seconds(5));
  (void)env_.timers.schedule(delay, [this, callID] {
    dedup_.clear(callID);
    std::lock_guard lk(queueMu_);
    auto it = queues_.find(callID);
    if (it != queues_.end()) dropQueueOnceIdle(callID, it->second.get());
  });
}

void Calls::dropQueueOnceIdle(const std::string& callID, const CallDispatchQueue* queue) {
  // The ended call's event queue goes once its events have run: now, or when
  // the last of them ends. A queue is only ever handed work under the map's
  // lock, so an idle one taken out of the map is given none afterwards.
  auto it = queues_.find(callID);
  if (it == queues_.end() || it->second.get() != queue) return;
  const bool running = it->second->whenIdle([this, callID, queue] {
    std::lock_guard lk(queueMu_);
    dropQueueOnceIdle(callID, queue);
  });
  if (!running) queues_.erase(it);
}

size_t Calls::eventQueueCount() {
  std::lock_guard lk(queueMu_);
  return queues_.size();
}

void Calls::dispatchEvent(const std::string& callID, std::string name, std::function<void()> work) {
  if (callID.empty()) {
    // The task group catches a fault and reports it to the client.
    (void)env_.spawn(std::move(name), std::move(work));
    return;
  }
  // Handed its work under the map's lock, so that an idle queue taken out of
  // the map is given none afterwards.
  std::lock_guard lk(queueMu_);
  auto& slot = queues_[callID];
  if (!slot) slot = std::make_shared<CallDispatchQueue>(env_.spawn);
  slot->enqueue(std::move(work),
                [this, name](std::string_view what) { env_.logFault(name, what); });
}

}  // namespace kandro::client
