// Adapters of the call-signalling, media-frame and call-status events, and
// their wiring at connect.
#include "sdk/mobile/events_calls.h"

#include <tuple>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/mobile/trampolines_calls.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

// The keys the call adapters read; missing keys read as empty, other keys
// are ignored.
struct CallRecord {
  std::string CallID{};
  std::string CallerID{};
  std::string CalleeID{};
  std::string RoomID{};
  std::string Kind{};
  std::string Addr{};
  std::string Reason{};

  static constexpr std::string_view kJsonName = "CallRecord";
  static constexpr auto jsonFields() {
    using R = CallRecord;
    return std::tuple{
        frame::omitEmpty("call_id", &R::CallID),     frame::omitEmpty("caller_id", &R::CallerID),
        frame::omitEmpty("callee_id", &R::CalleeID), frame::omitEmpty("room_id", &R::RoomID),
        frame::omitEmpty("kind", &R::Kind),          frame::omitEmpty("addr", &R::Addr),
        frame::omitEmpty("reason", &R::Reason)};
  }
};

void handlerCalled(logger::Logger& logger, std::string_view event, const frame::Frame& f) {
  const std::string text(f.Payload.text());
  logger.info(
      "mobile: " + std::string(event) + " handler called",
      {log::str("payload", callPayloadForLog(text)), log::uinteger("payload_size", text.size())});
}

// The payload's keys, or nothing after the event's "malformed payload"
// warning.
std::optional<CallRecord> decodeCall(logger::Logger& logger, std::string_view event,
                                     const frame::Frame& f) {
  auto rec = frame::decodeJson<CallRecord>(f.Payload.text());
  if (!rec.ok()) {
    logger.warn("mobile: " + std::string(event) + " malformed payload",
                {log::str("err", rec.error().message())});
    return std::nullopt;
  }
  return *rec;
}

void notRegistered(logger::Logger& logger, std::string_view event, std::string_view field) {
  logger.warn("mobile: " + std::string(event) + " — cb." + std::string(field) +
              " (C func ptr) is nil, Kandro_Set" + std::string(event) + " not registered");
}

std::string orDefault(const std::string& reason, std::string_view fallback) {
  return reason.empty() ? std::string(fallback) : reason;
}

// The media buffer as the C type; the app only reads it.
unsigned char* bytesOf(std::span<const uint8_t> data) {
  return const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(data.data()));
}

}  // namespace

std::string callPayloadForLog(std::string_view payload) {
  const auto j = kandro::json::parseOrdered(payload);
  if (!j || !j->is_object()) return "<" + std::to_string(payload.size()) + " bytes>";
  std::string out = "{";
  for (auto it = j->begin(); it != j->end(); ++it) {
    if (out.size() > 1) out += ",";
    out += it.key();
  }
  return out + "}";
}

void onCallInviteAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  handlerCalled(logger, "OnCallInvite", f);
  auto rec = decodeCall(logger, "OnCallInvite", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallInvite, &ClientCallbacks::onCallInviteUD);
  if (!p.fn) {
    notRegistered(logger, "OnCallInvite", "onCallInvite");
    return;
  }
  logger.info("mobile: OnCallInvite dispatching via bridge_on_call_invite",
              {log::str("call_id", rec->CallID)});
  CString call(rec->CallID), caller(rec->CallerID), room(rec->RoomID), kind(rec->Kind);
  bridge_on_call_invite(p.fn, call.get(), caller.get(), room.get(), kind.get(), p.ctx);
}

void onCallInviteAckAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  handlerCalled(logger, "OnCallInviteAck", f);
  auto rec = decodeCall(logger, "OnCallInviteAck", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallInviteAck, &ClientCallbacks::onCallInviteAckUD);
  if (!p.fn) {
    notRegistered(logger, "OnCallInviteAck", "onCallInviteAck");
    return;
  }
  logger.info("mobile: OnCallInviteAck dispatching via bridge_on_call_invite_ack",
              {log::str("call_id", rec->CallID)});
  CString call(rec->CallID), callee(rec->CalleeID), room(rec->RoomID), kind(rec->Kind);
  bridge_on_call_invite_ack(p.fn, call.get(), callee.get(), room.get(), kind.get(), p.ctx);
}

void onCallAnsweredAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  handlerCalled(logger, "OnCallAnswered", f);
  auto rec = decodeCall(logger, "OnCallAnswered", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallAnswered, &ClientCallbacks::onCallAnswUD);
  if (!p.fn) {
    notRegistered(logger, "OnCallAnswered", "onCallAnswered");
    return;
  }
  CString call(rec->CallID), room(rec->RoomID);
  bridge_on_call_answered(p.fn, call.get(), room.get(), p.ctx);
}

void onCallRedirectAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  auto rec = decodeCall(logger, "OnCallRedirect", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallRedirect, &ClientCallbacks::onCallRedirUD);
  if (!p.fn) return;
  CString call(rec->CallID), addr(rec->Addr);
  bridge_on_call_redirect(p.fn, call.get(), addr.get(), p.ctx);
}

void onCallCancelledAdapter(const Entry& e, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onCallCancelled, &ClientCallbacks::onCallCancUD);
  if (!p.fn) return;
  auto rec = frame::decodeJson<CallRecord>(f.Payload.text());
  std::string call, reason = "answered_elsewhere";
  if (rec.ok() && !rec->CallID.empty()) {
    call = rec->CallID;
    reason = orDefault(rec->Reason, reason);
  } else {
    call = std::to_string(f.StreamID);
  }
  CString c(call), r(reason);
  bridge_on_call_cancelled(p.fn, c.get(), r.get(), p.ctx);
}

void onCallEndedAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  handlerCalled(logger, "OnCallEnded", f);
  auto rec = decodeCall(logger, "OnCallEnded", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallEnded, &ClientCallbacks::onCallEndED);
  if (!p.fn) {
    notRegistered(logger, "OnCallEnded", "onCallEnded");
    return;
  }
  CString call(rec->CallID), reason(orDefault(rec->Reason, "hangup"));
  bridge_on_call_ended(p.fn, call.get(), reason.get(), p.ctx);
}

void onCallTimeoutAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  handlerCalled(logger, "OnCallTimeout", f);
  auto rec = decodeCall(logger, "OnCallTimeout", f);
  if (!rec) return;
  auto p = pairOf(e, &ClientCallbacks::onCallTimeout, &ClientCallbacks::onCallTimeoutUD);
  if (!p.fn) {
    notRegistered(logger, "OnCallTimeout", "onCallTimeout");
    return;
  }
  CString call(rec->CallID), reason(orDefault(rec->Reason, "timeout"));
  bridge_on_call_timeout(p.fn, call.get(), reason.get(), p.ctx);
}

void onCallEscalationFailedAdapter(const Entry& e, logger::Logger& logger, const std::string& room,
                                   const std::string& operation, const std::string& reason) {
  logger.info(
      "mobile: OnCallEscalationFailed handler called",
      {log::str("room_id", room), log::str("operation", operation), log::str("reason", reason)});
  auto p = pairOf(e, &ClientCallbacks::onCallEscFailed, &ClientCallbacks::onCallEscFailedUD);
  if (!p.fn) {
    notRegistered(logger, "OnCallEscalationFailed", "onCallEscFailed");
    return;
  }
  CString r(room), op(operation), why(reason);
  bridge_on_call_escalation_failed(p.fn, r.get(), op.get(), why.get(), p.ctx);
}

void onAudioFrameAdapter(const Entry& e, logger::Logger& logger, uint32_t stream,
                         const frame::MediaHeader& h, std::span<const uint8_t> data) {
  auto p = pairOf(e, &ClientCallbacks::onAudioFrame, &ClientCallbacks::onAudioFrameUD);
  if (!p.fn) {
    logger.debug("mobile: OnAudioFrame callback is nil — dropping audio frame",
                 {log::uinteger("stream_id", stream), log::uinteger("seq", h.Seq),
                  log::uinteger("pts", h.PTS)});
    return;
  }
  if (data.empty()) {
    logger.debug("mobile: OnAudioFrame payload is empty — dropping",
                 {log::uinteger("stream_id", stream), log::uinteger("seq", h.Seq),
                  log::uinteger("pts", h.PTS)});
    return;
  }
  logger.debug("mobile: dispatching audio frame to native",
               {log::uinteger("stream_id", stream), log::uinteger("seq", h.Seq),
                log::uinteger("pts", h.PTS), log::uinteger("payload_size", data.size())});
  bridge_on_audio_frame(p.fn, stream, h.Seq, h.PTS, bytesOf(data), static_cast<int>(data.size()),
                        p.ctx);
}

void onVideoFrameAdapter(const Entry& e, uint32_t stream, const frame::MediaHeader& h,
                         bool keyframe, std::span<const uint8_t> data) {
  auto p = pairOf(e, &ClientCallbacks::onVideoFrame, &ClientCallbacks::onVideoFrameUD);
  if (!p.fn || data.empty()) return;
  bridge_on_video_frame(p.fn, stream, h.Seq, h.PTS, keyframe ? 1 : 0, bytesOf(data),
                        static_cast<int>(data.size()), p.ctx);
}

void onCallStatusAdapter(const Entry& e, const std::string& callID, const std::string& state) {
  auto p = pairOf(e, &ClientCallbacks::onCallStatus, &ClientCallbacks::onCallStatusUD);
  if (!p.fn) return;
  CString call(callID);
  auto st = std::make_unique<CString>(state);
  bridge_on_call_status(p.fn, call.get(), st->get(), p.ctx);
  st.reset();  // the state first, then the call id
}

void wireCallAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  std::shared_ptr<logger::Logger> lg;
  {
    std::lock_guard lk(entryPtr->mu);
    lg = entryPtr->logger;
  }
  // A signalling hook that runs `fn` with the entry while it is alive.
  auto signal = [weak, lg](void (*fn)(const Entry&, logger::Logger&, const frame::Frame&)) {
    return [weak, lg, fn](const frame::Frame& f) {
      if (auto e = weak.lock()) fn(*e, *lg, f);
    };
  };
  c.hooks().onCallInvite.set(signal(&onCallInviteAdapter));
  c.hooks().onCallInviteAck.set(signal(&onCallInviteAckAdapter));
  c.hooks().onCallAnswered.set(signal(&onCallAnsweredAdapter));
  c.hooks().onCallRedirect.set(signal(&onCallRedirectAdapter));
  c.hooks().onCallEnded.set(signal(&onCallEndedAdapter));
  c.hooks().onCallTimeout.set(signal(&onCallTimeoutAdapter));
  c.hooks().onCallCancelled.set([weak](const frame::Frame& f) {
    if (auto e = weak.lock()) onCallCancelledAdapter(*e, f);
  });
  c.calls().OnCallEscalationFailed(
      [weak, lg](const std::string& room, const std::string& op, const std::string& reason) {
        if (auto e = weak.lock()) onCallEscalationFailedAdapter(*e, *lg, room, op, reason);
      });
  // The audio lines are debug lines: without debug logging no line is built
  // per frame.
  std::shared_ptr<logger::Logger> audioLog = lg;
  if (auto* core = dynamic_cast<LogCore*>(lg.get()); core && !core->enabled(logger::Level::Debug)) {
    audioLog = std::make_shared<logger::SilentLogger>();
  }
  c.calls().OnAudioFrame([weak, audioLog](uint32_t stream, const frame::MediaHeader& h,
                                          std::span<const uint8_t> data) {
    if (auto e = weak.lock()) onAudioFrameAdapter(*e, *audioLog, stream, h, data);
  });
  c.calls().OnVideoFrame([weak](uint32_t stream, const frame::MediaHeader& h, bool keyframe,
                                std::span<const uint8_t> data) {
    if (auto e = weak.lock()) onVideoFrameAdapter(*e, stream, h, keyframe, data);
  });
  c.hooks().onCallStatus.set([weak](const std::string& call, const std::string& state) {
    if (auto e = weak.lock()) onCallStatusAdapter(*e, call, state);
  });
}

}  // namespace kandro::mobile
