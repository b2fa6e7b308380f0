// Account exports over a connected client: four requests that only leave
// (their answers come through the account callbacks), three that wait up to
// 30 seconds for the service's answer, and the account callback
// registrations.
#include <chrono>

#include <fmt/format.h>

#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/records_identity.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/identity_documents.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;
using namespace std::chrono_literals;

constexpr auto kAccountAnswerTimeout = 30s;

// Runs a request that only leaves: the unknown-handle and failure lines
// carry the export's name.
template <typename Send>
int sendAccountRequest(std::string_view name, unsigned long long h, Send send) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) {
    logUnknownHandle(name, h);
    return -1;
  }
  Status st = send(*ref.c);
  if (!st.ok()) {
    ref.log->error(fmt::format("mobile: {} failed", name),
                   {log::uinteger("handle", h), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

template <typename Wait>
char* waitAccountAnswer(unsigned long long h, Wait wait) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return newCString(kUnknownHandleDoc);
  return newCString(identityResultJSON(wait(*ref.c)));
}

template <typename Fn>
void storeSlot(unsigned long long h, Fn ClientCallbacks::*fn, void* ClientCallbacks::*ctx, Fn value,
               void* context) {
  if (EntryPtr e = get(h)) setPair(*e, fn, ctx, value, context);
}

}  // namespace
}  // namespace kandro::mobile

using namespace kandro;
using namespace kandro::mobile;

extern "C" int Kandro_IdentityLogout(unsigned long long h, char* sessionId) {
  return sendAccountRequest("IdentityLogout", h, [id = arg(sessionId)](client::Client& c) {
    return c.account().IdentityLogout(id);
  });
}

extern "C" char* Kandro_Sessions(unsigned long long h) {
  return waitAccountAnswer(
      h, [](client::Client& c) { return c.account().Sessions(kAccountAnswerTimeout); });
}

extern "C" char* Kandro_Terms(unsigned long long h, char* accept) {
  return waitAccountAnswer(h, [a = arg(accept)](client::Client& c) {
    return c.account().Terms(a, kAccountAnswerTimeout);
  });
}

extern "C" char* Kandro_RemoteLogout(unsigned long long h, char* requestJSON) {
  ClientRef ref = lookupClient(h);
  if (!ref.c) return newCString(kUnknownHandleDoc);
  const std::string doc = arg(requestJSON);
  if (doc.empty()) return newCString(kInvalidRequestDoc);
  auto req = frame::decodeJson<frame::IdentityLogout>(doc);
  if (!req.ok()) return newCString(kInvalidRequestDoc);
  // The client completes the request (confirm, codeword proof, language).
  return newCString(identityResultJSON(ref.c->account().RemoteLogout(*req, kAccountAnswerTimeout)));
}

extern "C" int Kandro_DeleteAccount(unsigned long long h, int confirm) {
  if (confirm == 0) {
    ClientRef ref = lookupClient(h);
    if (!ref.c) {
      logUnknownHandle("DeleteAccount", h);
      return -1;
    }
    ref.log->warn("mobile: DeleteAccount called without confirm", {log::uinteger("handle", h)});
    return -1;
  }
  return sendAccountRequest("DeleteAccount", h,
                            [](client::Client& c) { return c.account().DeleteAccount(true); });
}

extern "C" int Kandro_ChangePassword(unsigned long long h, char* codeword) {
  return sendAccountRequest("ChangePassword", h, [w = arg(codeword)](client::Client& c) {
    return c.account().ChangePassword(w);
  });
}

extern "C" int Kandro_ChangeEmail(unsigned long long h, char* newEmail, char* codeword) {
  return sendAccountRequest("ChangeEmail", h,
                            [m = arg(newEmail), w = arg(codeword)](client::Client& c) {
                              return c.account().ChangeEmail(m, w);
                            });
}

extern "C" void Kandro_SetOnAccountDeleted(unsigned long long h, KandroOnAccountDeleted fn,
                                           void* ctx) {
  storeSlot(h, &ClientCallbacks::onAccountDeleted, &ClientCallbacks::onAccountDeletedUD, fn, ctx);
}

extern "C" void Kandro_SetOnPasswordChanged(unsigned long long h, KandroOnPasswordChanged fn,
                                            void* ctx) {
  storeSlot(h, &ClientCallbacks::onPasswordChanged, &ClientCallbacks::onPasswordChangedUD, fn, ctx);
}

extern "C" void Kandro_SetOnEmailChanged(unsigned long long h, KandroOnEmailChanged fn, void* ctx) {
  storeSlot(h, &ClientCallbacks::onEmailChanged, &ClientCallbacks::onEmailChangedUD, fn, ctx);
}
