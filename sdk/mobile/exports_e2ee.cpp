// End-to-end encryption exports, the keys side: the session with the app's
// key store, the own device record (keep sessions, leave, refresh), this
// device's state, the safety code and board of a chat, device linking and
// the reset of the account key. Passwords and link codes are never logged.
#include <memory>

#include "sdk/client/client.h"
#include "sdk/mobile/app_key_store.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/ok_result.h"
#include "sdk/mobile/request_args.h"

using namespace kandro;
using namespace kandro::mobile;

extern "C" int Kandro_EnableE2EE(unsigned long long h, char* userId, char* sessionId,
                                 KandroE2EELoad load, KandroE2EESave save, void* ctx) {
  ClientRef f = lookupClient(h);
  if (!f.c || !load || !save) return 0;
  auto store = std::make_shared<AppKeyStore>(load, save, ctx);
  return okResult(f, h, "EnableE2EE",
                  f.c->keys().EnableE2EESession(arg(userId), arg(sessionId), std::move(store)));
}

extern "C" int Kandro_E2EEKeepSessions(unsigned long long h, char* sessionsJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  // Keeping "no list" would remove every other device: an absent document is
  // refused like a malformed one.
  const std::string text = arg(sessionsJSON);
  if (text.empty()) return -1;
  auto ids = decodeStrings(text);
  if (!ids.ok()) return -1;
  auto removed = f.c->keys().E2EEKeepSessions(*ids);
  if (!removed.ok()) {
    logOkResultFailure(f, h, "E2EEKeepSessions", removed.error());
    return -1;
  }
  return static_cast<int>(*removed);
}

extern "C" int Kandro_E2EELeave(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c && f.c->keys().E2EELeave() ? 1 : 0;
}

extern "C" void Kandro_RefreshOwnKeys(unsigned long long h) {
  if (ClientRef f = lookupClient(h); f.c) f.c->keys().RefreshOwnKeys();
}

extern "C" void Kandro_RefreshPeerKeys(unsigned long long h, char* peersJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  auto peers = decodeStrings(arg(peersJSON));
  if (!peers.ok()) return;
  f.c->keys().RefreshPeerKeys(*peers);
}

extern "C" char* Kandro_E2EEState(unsigned long long h) {
  ClientRef f = lookupClient(h);
  return f.c ? newCString(f.c->keys().E2EEState()) : nullptr;
}

extern "C" char* Kandro_SafetyCode(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return okText(f, h, "SafetyCode", f.c->keys().verify().SafetyCode(arg(peer)));
}

extern "C" char* Kandro_SafetyBoard(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return okText(f, h, "SafetyBoard", f.c->keys().verify().SafetyBoard(arg(peer)));
}

extern "C" char* Kandro_E2EELinkCode(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return okText(f, h, "E2EELinkCode", f.c->keys().E2EELinkCode());
}

extern "C" int Kandro_E2EEAcceptLink(unsigned long long h, char* code) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EEAcceptLink", f.c->keys().E2EEAcceptLink(arg(code)));
}

extern "C" int Kandro_E2EEResetKeys(unsigned long long h, char* password) {
  ClientRef f = lookupClient(h);
  if (!f.c) return 0;
  return okResult(f, h, "E2EEResetKeys", f.c->keys().E2EEResetKeys(arg(password)));
}
