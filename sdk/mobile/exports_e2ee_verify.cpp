// End-to-end encryption exports the user sees once the session runs: the
// codeword and the key backup, verification runs with a peer, held messages
// given back, the security labels of messages and peers, and the consent to
// a call that cannot be encrypted. Codewords and passwords are never logged.
#include <cstdint>
#include <span>
#include <vector>

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/ok_result.h"

using namespace kandro;
using namespace kandro::mobile;

extern "C" int Kandro_E2EEUseCodeword(unsigned long long h, char* codeword) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EEUseCodeword", f.c->keys().backup().E2EEUseCodeword(arg(codeword)));
}

extern "C" int Kandro_E2EESetCodeword(unsigned long long h, char* codeword, char* password) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EESetCodeword",
                  f.c->keys().backup().E2EESetCodeword(arg(codeword), arg(password)));
}

extern "C" int Kandro_E2EERestoreBackup(unsigned long long h, char* codeword) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EERestoreBackup", f.c->keys().backup().E2EERestoreBackup(arg(codeword)));
}

extern "C" int Kandro_E2EESetBackupOn(unsigned long long h, int on) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EESetBackupOn", f.c->keys().backup().E2EESetBackupOn(on != 0));
}

extern "C" char* Kandro_E2EEBackupState(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c ? newCString(f.c->keys().backup().E2EEBackupState()) : nullptr;
}

extern "C" char* Kandro_E2EEVerifyStart(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return okText(f, h, "E2EEVerifyStart", f.c->keys().verify().E2EEVerifyStart(arg(peer)));
}

extern "C" int Kandro_E2EEVerifyAccept(unsigned long long h, char* peer, char* runId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EEVerifyAccept",
                  f.c->keys().verify().E2EEVerifyAccept(arg(peer), arg(runId)));
}

extern "C" int Kandro_E2EEVerifyConfirm(unsigned long long h, char* peer, char* runId, int match) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EEVerifyConfirm",
                  f.c->keys().verify().E2EEVerifyConfirm(arg(peer), arg(runId), match != 0));
}

extern "C" int Kandro_E2EEPeerVerified(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->keys().verify().PeerVerified(arg(peer)) ? 1 : 0;
}

extern "C" int Kandro_E2EESubmitHeld(unsigned long long h, void* data, int length) {
  ClientRef f = lookupClient(h);
  if (!f.c || data == nullptr || length <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  const std::vector<uint8_t> copy(p, p + length);
  return okResult(f, h, "E2EESubmitHeld", f.c->keys().E2EESubmitHeld(std::span(copy)));
}

extern "C" char* Kandro_MessageSecurity(unsigned long long h, char* messageId) {
  EntryPtr e = get(h);
  if (!e) return nullptr;
  auto label = e->security.lookup(arg(messageId));
  return label ? newCString(*label) : nullptr;
}

extern "C" char* Kandro_E2EEPeerState(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  return f.c ? newCString(f.c->keys().PeerEncryption(arg(peer))) : nullptr;
}

extern "C" void Kandro_NoteCallInvite(unsigned long long h, char* callId, char* callerId, int e2e) {
  if (ClientRef f = lookupClient(h); f.c)
    f.c->calls().noteCallInvite(arg(callId), arg(callerId), e2e != 0);
}

extern "C" char* Kandro_CallSecurity(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c ? newCString(f.c->calls().crypto().security()) : nullptr;
}

extern "C" int Kandro_CallInviteEncrypted(unsigned long long h, char* callId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  const auto invite = f.c->calls().crypto().inviteEncrypted(arg(callId));
  if (!invite.known) return -1;
  return invite.encrypted ? 1 : 0;
}

extern "C" int Kandro_ConfirmClearCall(unsigned long long h, char* roomId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "ConfirmClearCall", f.c->calls().confirmClearCall(arg(roomId)));
}
