// The trampolines of the call-signalling, media-frame and call-status
// callbacks; like those of trampolines.h, each calls `fn` with the
// registered context last and does nothing when `fn` is NULL.
//
// Thread safety: stateless; called on the SDK thread that raised the event.
#pragma once

#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

inline void bridge_on_call_invite(KandroOnCallInvite fn, char* callID, char* callerID, char* roomID,
                                  char* kind, void* ctx) {
  if (fn) fn(callID, callerID, roomID, kind, ctx);
}
inline void bridge_on_call_invite_ack(KandroOnCallInviteAck fn, char* callID, char* calleeID,
                                      char* roomID, char* kind, void* ctx) {
  if (fn) fn(callID, calleeID, roomID, kind, ctx);
}
inline void bridge_on_call_answered(KandroOnCallAnswered fn, char* callID, char* roomID,
                                    void* ctx) {
  if (fn) fn(callID, roomID, ctx);
}
inline void bridge_on_call_redirect(KandroOnCallRedirect fn, char* callID, char* address,
                                    void* ctx) {
  if (fn) fn(callID, address, ctx);
}
inline void bridge_on_call_cancelled(KandroOnCallCancelled fn, char* callID, char* reason,
                                     void* ctx) {
  if (fn) fn(callID, reason, ctx);
}
inline void bridge_on_call_ended(KandroOnCallEnded fn, char* callID, char* reason, void* ctx) {
  if (fn) fn(callID, reason, ctx);
}
inline void bridge_on_call_timeout(KandroOnCallTimeout fn, char* callID, char* reason, void* ctx) {
  if (fn) fn(callID, reason, ctx);
}
inline void bridge_on_call_escalation_failed(KandroOnCallEscalationFailed fn, char* roomID,
                                             char* operation, char* reason, void* ctx) {
  if (fn) fn(roomID, operation, reason, ctx);
}
inline void bridge_on_audio_frame(KandroOnAudioFrame fn, unsigned int streamID, unsigned int seq,
                                  unsigned int pts, unsigned char* data, int length, void* ctx) {
  if (fn) fn(streamID, seq, pts, data, length, ctx);
}
inline void bridge_on_video_frame(KandroOnVideoFrame fn, unsigned int streamID, unsigned int seq,
                                  unsigned int pts, int keyframe, unsigned char* data, int length,
                                  void* ctx) {
  if (fn) fn(streamID, seq, pts, keyframe, data, length, ctx);
}
inline void bridge_on_call_status(KandroOnCallStatus fn, char* callID, char* state, void* ctx) {
  if (fn) fn(callID, state, ctx);
}

}  // namespace kandro::mobile
