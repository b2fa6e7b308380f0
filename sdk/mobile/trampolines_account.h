// The trampolines of the account, push, Encrypted Client Hello and
// external-protocol callbacks; like those of trampolines.h, each calls `fn`
// with the registered context last and does nothing when `fn` is NULL.
//
// Thread safety: stateless; called on the SDK thread that raised the event.
#pragma once

#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

inline void bridge_on_account_deleted(KandroOnAccountDeleted fn, char* status, void* ctx) {
  if (fn) fn(status, ctx);
}
inline void bridge_on_password_changed(KandroOnPasswordChanged fn, char* json, void* ctx) {
  if (fn) fn(json, ctx);
}
inline void bridge_on_email_changed(KandroOnEmailChanged fn, char* status, char* error, void* ctx) {
  if (fn) fn(status, error, ctx);
}
inline void bridge_on_push_registered(KandroOnPushRegistered fn, char* status, char* error,
                                      void* ctx) {
  if (fn) fn(status, error, ctx);
}
inline void bridge_on_ech_blocked(KandroOnECHBlocked fn, void* ctx) {
  if (fn) fn(ctx);
}
inline void bridge_on_external_protocol_event(KandroOnExternalProtocolEvent fn, char* protocolID,
                                              char* swarmID, char* agentID, unsigned char ext,
                                              unsigned char* raw, unsigned long rawLength,
                                              void* ctx) {
  if (fn) fn(protocolID, swarmID, agentID, ext, raw, rawLength, ctx);
}

}  // namespace kandro::mobile
