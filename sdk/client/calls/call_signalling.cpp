// Call signalling: placing, answering, joining, hanging up and cancelling a
// call and asking for its state. A frame of a stream that has its own media
// transport goes there; one that needs a call connection is handed to the
// room's connection on a background task (its failure reaches the app through
// the escalation-failed event); the rest go to the main connection, answers
// and joins straight on the transport, past the queues.
#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_call.h"
#include "sdk/client/calls/calls.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

frame::FramePtr callFrame(frame::FrameType type, uint32_t stream, const nlohmann::json& body) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->StreamID = stream;
  const std::string text = body.empty() ? std::string() : body.dump();
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(text));
  return f;
}

}  // namespace

Status Calls::startCall(const std::string& callee, const std::string& room,
                        const std::string& kind) {
  if (!env_.keys || !env_.keys() || encryptsCallTo(callee)) return sendInvite(callee, room, kind);
  auto held = crypto_.holdInvite(room);
  (void)env_.spawn("heldCallInvite", [this, callee, room, kind, held] {
    decideHeldInvite(callee, room, kind, held);
  });
  return Status();
}

Status Calls::sendInvite(const std::string& callee, const std::string& room,
                         const std::string& kind) {
  const bool e2e = encryptsCallTo(callee);
  crypto_.noteOutgoing(room, callee, e2e);
  nlohmann::json body{{"callee_id", callee}, {"room_id", room}, {"kind", kind}};
  if (e2e) body["e2e"] = true;
  auto f = callFrame(frame::FrameCallInvite, 0, body);
  if (escalations_->route().needsEscalation) {
    handToEscalation(room, std::move(f), "StartCall", false);
    return Status();
  }
  return escalations_->sendMain(std::move(f));
}

Status Calls::answerCall(const std::string& callID, const std::string& room,
                         const std::string& kind, uint32_t stream) {
  const uint32_t wire = stream ^ env_.streamSalt;
  auto f = callFrame(frame::FrameStreamOpen, wire,
                     {{"call_id", callID}, {"room_id", room}, {"kind", kind}});
  noteCallStream(wire, room, callID);
  pendingAnswers_.store(callID, PendingAnswerInfo{room, kind, stream});
  if (auto invite = crypto_.takeInvite(callID); invite && invite->e2e) {
    startCallCrypto(callID, invite->caller, wire);
  }
  return sendStreamFrame(room, wire, std::move(f), "AnswerCall");
}

Status Calls::joinCallMedia(const std::string& callID, const std::string& room, uint32_t stream) {
  const uint32_t wire = stream ^ env_.streamSalt;
  if (auto out = crypto_.takeOutgoing(room); out && out->e2e) {
    startCallCrypto(callID, out->peer, wire);
  }
  auto f = callFrame(frame::FrameJoinMedia, wire, {{"call_id", callID}, {"room_id", room}});
  noteCallStream(wire, room, callID);
  return sendStreamFrame(room, wire, std::move(f), "JoinCallMedia");
}

Status Calls::sendStreamFrame(const std::string& room, uint32_t wire, frame::FramePtr f,
                              const std::string& operation) {
  if (auto media = escalations_->mediaTransport(wire)) return escalations_->sendVia(media, *f);
  if (escalations_->route().needsEscalation) {
    auto t = escalations_->reserve(room);
    escalations_->promote(wire, room, t);
    handToEscalation(room, std::move(f), operation, false, t);
    return Status();
  }
  return escalations_->sendDirect(*f);
}

void Calls::handToEscalation(const std::string& room, frame::FramePtr f,
                             const std::string& operation, bool retire,
                             std::shared_ptr<EscalatedTransport> t) {
  if (!t) t = escalations_->reserve(room);
  auto shared = std::shared_ptr<frame::Frame>(
      f.release(), [](frame::Frame* p) { frame::PutFrame(frame::FramePtr(p)); });
  // The frame's place is taken here, so a later frame of this call (sent from
  // its own task) cannot overtake it.
  auto turn = t->takeTurn();
  const bool started = env_.spawn(operation, [this, room, t, shared, operation, retire, turn] {
    escalations_->sendEscalatedFrame(t, room, *shared, operation, turn.get());
    if (retire) escalations_->retire(room, t);
  });
  if (!started) t->release();
}

Status Calls::hangUp(uint32_t stream, std::function<void()> done) {
  const uint32_t wire = stream ^ env_.streamSalt;
  // The call's own connection, looked up before the stream is forgotten: the
  // hang-up goes behind the call's join (or answer) on it, even when that
  // one's task is slower.
  auto media = escalations_->mediaTransport(wire);
  auto turn = media ? media->takeTurn() : nullptr;
  forgetCallStreamFor(wire, true);
  auto f = callFrame(frame::FrameStreamClose, wire, nlohmann::json());
  auto shared = std::shared_ptr<frame::Frame>(
      f.release(), [](frame::Frame* p) { frame::PutFrame(frame::FramePtr(p)); });
  (void)env_.spawn("HangUp", [this, wire, media, turn, shared, done = std::move(done)] {
    const Status s = media ? escalations_->sendVia(media, *shared, turn.get())
                           : escalations_->sendDirect(*shared);
    if (done) done();
    if (!s.ok()) {
      env_.logger->warn("HangUp: async send failed",
                        {log::uinteger("stream_id", wire), log::err("err", s)});
    }
    escalations_->dropStream(wire);
    if (media) (void)media->Close();
  });
  return Status();
}

Status Calls::cancelCall(const std::string& callID, const std::string& room,
                         const std::string& reason) {
  {
    std::lock_guard lk(inviteMu_);
    if (crypto_.cancelHeld(room)) return Status();
  }
  auto f = callFrame(frame::FrameCallCancel, 0,
                     {{"call_id", callID}, {"room_id", room}, {"reason", reason}});
  Status result;
  const auto fields = [&] {
    return std::vector<log::Field>{log::str("call_id", callID), log::str("room_id", room),
                                   log::str("reason", reason)};
  };
  if (escalations_->route().needsEscalation) {
    handToEscalation(room, std::move(f), "CancelCall", true);
    env_.logger->info("CancelCall: sent via call escalation", fields());
  } else {
    result = escalations_->sendMain(std::move(f));
    if (!result.ok()) {
      env_.logger->warn(
          "CancelCall: send failed",
          {log::str("call_id", callID), log::str("reason", reason), log::err("err", result)});
    } else {
      env_.logger->info("CancelCall: sent", fields());
    }
  }
  clearMediaTransport(callID);
  clearDedupDeferred(callID);
  return result;
}

Status Calls::queryCallStatus(const std::string& callID) {
  auto text = frame::encodeJson(frame::CallStatusQuery{callID});
  if (!text.ok()) return text.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameCallStatusQuery;
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(*text));
  return escalations_->sendMain(std::move(f));
}

void Calls::clearPendingAnswer(const std::string& callID) {
  if (!callID.empty()) pendingAnswers_.erase(callID);
}

void Calls::clearMediaTransport(const std::string& callID) {
  if (callID.empty()) return;
  // Found through the answer: once a redirect consumed it, only the hang-up
  // or the client's close ends the stream's transport.
  if (auto answer = pendingAnswers_.find(callID)) {
    escalations_->dropStream(answer->streamID ^ env_.streamSalt);
  }
}

}  // namespace kandro::client
