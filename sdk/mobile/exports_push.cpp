// Push registration, the app-state flag, the moderation account and content
// reports, and Encrypted Client Hello: each export converts its arguments,
// calls one client operation and maps the outcome.
#include "internal/json/base64.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/records_account.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/trampolines_account.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

}  // namespace

extern "C" int Kandro_RegisterPush(unsigned long long h, char* platform, char* env, char* token,
                                   char* voipToken, char* prefsJSON, int dataOnly) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) {
    logUnknownHandle("RegisterPush", h);
    return -1;
  }
  std::optional<frame::PushPrefs> prefs;
  if (const std::string doc = arg(prefsJSON); !doc.empty()) {
    auto decoded = frame::decodeJson<frame::PushPrefs>(doc);
    if (!decoded.ok()) {
      ref.log->error("mobile: RegisterPush: invalid prefs_json",
                     {log::uinteger("handle", h), log::str("err", decoded.error().message())});
      return -1;
    }
    prefs = *decoded;
  }
  Status st = ref.c->requests().RegisterPush(arg(platform), arg(env), arg(token), arg(voipToken),
                                             prefs, dataOnly != 0);
  if (!st.ok()) {
    ref.log->error("mobile: RegisterPush failed",
                   {log::uinteger("handle", h), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

extern "C" void Kandro_SetOnPushRegistered(unsigned long long h, KandroOnPushRegistered fn,
                                           void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onPushRegistered, &ClientCallbacks::onPushRegisteredUD, fn, ctx);
  }
}

extern "C" int Kandro_SetAppBackground(unsigned long long h, int background) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return -1;
  // The flag is kept either way; the next handshake announces it.
  if (Status st = ref.c->session().SetAppBackground(background != 0); !st.ok()) {
    ref.log->debug("mobile: SetAppBackground not sent now, will be on connect",
                   {log::str("err", st.message())});
  }
  return 0;
}

extern "C" int Kandro_UnregisterPush(unsigned long long h) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) {
    logUnknownHandle("UnregisterPush", h);
    return -1;
  }
  if (Status st = ref.c->requests().UnregisterPush(); !st.ok()) {
    ref.log->error("mobile: UnregisterPush failed",
                   {log::uinteger("handle", h), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

extern "C" char* Kandro_ModerationAccount(unsigned long long h) {
  ClientRef ref = lookupClient(h);
  return newCString(ref.c ? ref.c->session().server().moderation() : std::string());
}

extern "C" char* Kandro_SendReport(unsigned long long h, char* reportJSON) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return nullptr;
  auto report = frame::decodeJson<frame::MessageReport>(arg(reportJSON));
  if (!report.ok()) return nullptr;
  auto out = ref.c->messages().SendReport(*report);
  if (!out.status.ok()) {
    ref.log->error("mobile: SendReport failed", {log::str("err", out.status.message())});
    return nullptr;
  }
  return newCString(out.id);
}

extern "C" char* Kandro_ExportECHConfig(unsigned long long h) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return newCString("");
  const std::vector<uint8_t> list = ref.c->session().ExportECHConfig();
  return newCString(list.empty() ? std::string() : kandro::json::base64Encode(list));
}

extern "C" void Kandro_SetOnECHBlocked(unsigned long long h, KandroOnECHBlocked fn, void* ctx) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return;
  ref.c->session().OnECHBlocked([fn, ctx] { bridge_on_ech_blocked(fn, ctx); });
  // A configuration already suspended will raise no new event: tell now.
  if (ref.c->session().ECHSuspended()) bridge_on_ech_blocked(fn, ctx);
}
