// The trampolines of the end-to-end encryption and call-consent callbacks;
// like those of trampolines.h, each calls `fn` with the registered context
// last and does nothing when `fn` is NULL.
//
// Thread safety: stateless; called on the SDK thread that raised the event.
#pragma once

#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

inline void bridge_on_e2ee_state(KandroOnE2EEState fn, char* text, void* ctx) {
  if (fn) fn(text, ctx);
}
inline void bridge_on_peer_keys(KandroOnPeerKeys fn, char* peer, char* what, void* ctx) {
  if (fn) fn(peer, what, ctx);
}
inline void bridge_on_e2ee_error(KandroOnE2EEError fn, char* text, long long number, void* ctx) {
  if (fn) fn(text, number, ctx);
}
inline void bridge_on_e2ee_account_key_created(KandroOnE2EEAccountKeyCreated fn, void* ctx) {
  if (fn) fn(ctx);
}
inline void bridge_on_e2ee_verify(KandroOnE2EEVerify fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_e2ee_pending(KandroOnE2EEPending fn, char* sender, char* target, char* id,
                                   char* kind, long long ts, unsigned char* data, int length,
                                   void* ctx) {
  if (fn) fn(sender, target, id, kind, ts, data, length, ctx);
}
inline void bridge_on_e2ee_sent(KandroOnE2EESent fn, char* id, int sealed, void* ctx) {
  if (fn) fn(id, sealed, ctx);
}
inline void bridge_on_e2ee_send_failed(KandroOnE2EESendFailed fn, char* id, char* reason,
                                       void* ctx) {
  if (fn) fn(id, reason, ctx);
}
inline void bridge_on_call_needs_consent(KandroOnCallNeedsConsent fn, char* room, char* reason,
                                         void* ctx) {
  if (fn) fn(room, reason, ctx);
}

}  // namespace kandro::mobile
