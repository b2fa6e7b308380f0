// Call signalling and media control in the system dispatch (types 64 to 79):
// repeats of one call's signalling are dropped, a call that ends is cleared
// before the app hears of it, and the call listeners run on the call's own
// ordered queue. Payloads carry call encryption material, so log lines name
// the frame and the call, never the payload.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

struct callCase {
  frame::FrameType type;
  const char* received;   // info line
  const char* duplicate;  // debug line of a repeat
  HookSlot<void(const frame::Frame&)> Hooks::*listener;
  const char* listenerName;
};

constexpr callCase kCallCases[] = {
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

const callCase* findCase(frame::FrameType t) {
  for (const auto& c : kCallCases) {
    if (c.type == t) return &c;
  }
  return nullptr;
}

constexpr std::string_view kAnsweredElsewhere = "answered_elsewhere";

}  // namespace

void Client::handleCallFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::FrameCallStatus:
      handleCallStatus(f);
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
  const callCase* c = findCase(f.Type);
  if (c == nullptr) return;
  const std::string callID = extractCallID(f.Payload.text());
  if (c->duplicate != nullptr && dedupCallFrame(callID, f.Type)) {
    logger_->debug(c->duplicate, {log::str("call_id", callID)});
    return;
  }
  auto logReceived = [&] {
    logger_->info(c->received, {log::uinteger("frame_type", f.Type), log::str("call_id", callID),
                                log::uinteger("stream_id", f.StreamID)});
  };
  auto clearCall = [&] {
    // The media binding is found through the pending answer: it goes first.
    clearMediaTransportForCall(callID);
    clearPendingAnswer(callID);
    clearCallDedupDeferred(callID);
  };
  switch (f.Type) {
    case frame::FrameCallInvite:
      logReceived();
      noteCallInvite(f.Payload.text());
      lateInviteCrypto(callID);
      break;
    case frame::FrameCallCancel: {
      const bool elsewhere = extractCancelReason(f.Payload.text()) == kAnsweredElsewhere;
      if (elsewhere) {
        auto answer = pendingAnswers_.find(callID);
        if (answer && (answer->streamID ^ streamSalt_) == f.StreamID) {
          logger_->debug(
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
  if (auto h = (hooks_.*(c->listener)).get()) {
    dispatchCallEvent(callID, c->listenerName, [h, copy = frameCopy(f)] { h(*copy); });
  }
  if (f.Type == frame::FrameCallRedirect) {
    dispatchCallEvent(callID, "handleCallRedirect",
                      [this, copy = frameCopy(f)] { handleCallRedirect(*copy); });
  }
}

void Client::handleCallStatus(const frame::Frame& f) {
  auto st = frame::decodeJson<frame::CallStatus>(f.Payload.text());
  if (!st.ok() || st->CallID.empty()) {
    logger_->warn("malformed call status result", {log::str("payload", f.Payload.text())});
    return;
  }
  if (auto h = hooks_.onCallStatus.get()) {
    safeGo("onCallStatus", [h, rec = *st] { h(rec.CallID, rec.State); });
  }
}

bool Client::dedupCallFrame(const std::string& callID, frame::FrameType type) {
  return callDedup_.seen(callID, type);
}

void Client::clearCallDedupDeferred(const std::string& callID) {
  if (callID.empty()) return;
  const auto delay =
      config::GetDuration("sdk.client.call_dedup_clear_delay", std::chrono::seconds(5));
  (void)timers_.schedule(delay, [this, callID] { callDedup_.clear(callID); });
}

void Client::OnCallInvite(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallInvite.set(std::move(h));
}
void Client::OnCallInviteAck(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallInviteAck.set(std::move(h));
}
void Client::OnCallAnswered(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallAnswered.set(std::move(h));
}
void Client::OnCallRedirect(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallRedirect.set(std::move(h));
}
void Client::OnCallCancelled(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallCancelled.set(std::move(h));
}
void Client::OnCallEnded(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallEnded.set(std::move(h));
}
void Client::OnCallTimeout(std::function<void(const frame::Frame&)> h) {
  hooks_.onCallTimeout.set(std::move(h));
}
void Client::OnCallStatus(std::function<void(const std::string&, const std::string&)> h) {
  hooks_.onCallStatus.set(std::move(h));
}

}  // namespace kandro::client
