// The registrations of the encryption callbacks (state, peer keys, directory
// errors, lost messages, new account key, backup, verification, held
// messages, sent and send-failed) and of the call-consent callback. Each
// stores its adapter on the client; an unknown handle stores nothing, and a
// NULL function removes the adapter so the event is dropped.
#include "sdk/mobile/events_e2ee.h"

#include <nlohmann/json.hpp>

#include "sdk/client/client.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/sendpath/message_delivery.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/trampolines_e2ee.h"

using namespace kandro;
using namespace kandro::mobile;

namespace kandro::mobile {

const char* sendFailureReason(const Error& err) {
  struct Row {
    const Error* err;
    const char* reason;
  };
  static const Row rows[] = {
      {&client::ErrPeerKeysGone, "peer_gone"}, {&client::ErrNoAccountKey, "not_ready"},
      {&client::ErrUndecided, "undecided"},    {&client::ErrAccountSuspended, "suspended"},
      {&client::ErrBlocked, "blocked"},
  };
  for (const Row& r : rows) {
    if (errors::is(err, *r.err)) return r.reason;
  }
  return "failed";
}

std::optional<std::string> verifyEventDocument(const std::string& peer, const std::string& id,
                                               const std::string& event,
                                               const std::vector<e2ee::SASPiece>& pieces) {
  nlohmann::ordered_json doc;
  doc["peer"] = peer;
  doc["id"] = id;
  doc["event"] = event;
  if (!pieces.empty()) {
    auto row = nlohmann::ordered_json::array();
    for (const auto& p : pieces) {
      nlohmann::ordered_json piece;
      piece["k"] = p.Kind;
      piece["c"] = p.Colour;
      row.push_back(std::move(piece));
    }
    doc["pieces"] = std::move(row);
  }
  try {
    return doc.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace kandro::mobile

namespace {

// The client of `h`, or null (nothing is stored then).
std::shared_ptr<client::Client> clientFor(unsigned long long h) { return lookupClient(h).c; }

}  // namespace

extern "C" void Kandro_SetOnE2EEState(unsigned long long h, KandroOnE2EEState fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnE2EEState(nullptr);
  c->keys().OnE2EEState([fn, ctx](const std::string& state) {
    CString s(state);
    bridge_on_e2ee_state(fn, s.get(), ctx);
  });
}

extern "C" void Kandro_SetOnPeerKeys(unsigned long long h, KandroOnPeerKeys fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnPeerKeys(nullptr);
  c->keys().OnPeerKeys([fn, ctx](const std::string& peer, const std::string& what) {
    CString p(peer), w(what);
    bridge_on_peer_keys(fn, p.get(), w.get(), ctx);
  });
}

extern "C" void Kandro_SetOnE2EEError(unsigned long long h, KandroOnE2EEError fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnE2EEError(nullptr);
  c->keys().OnE2EEError([fn, ctx](const std::string& text, int64_t retryAfter) {
    CString t(text);
    bridge_on_e2ee_error(fn, t.get(), retryAfter, ctx);
  });
}

extern "C" void Kandro_SetOnE2EELost(unsigned long long h, KandroOnE2EEState fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnE2EELost(nullptr);
  // Only the message id crosses; the peer stays inside.
  c->keys().OnE2EELost([fn, ctx](const std::string&, const std::string& id) {
    CString s(id);
    bridge_on_e2ee_state(fn, s.get(), ctx);
  });
}

extern "C" void Kandro_SetOnE2EEAccountKeyCreated(unsigned long long h,
                                                  KandroOnE2EEAccountKeyCreated fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnE2EEAccountKeyCreated(nullptr);
  c->keys().OnE2EEAccountKeyCreated([fn, ctx] { bridge_on_e2ee_account_key_created(fn, ctx); });
}

extern "C" void Kandro_SetOnE2EEBackup(unsigned long long h, KandroOnE2EEError fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().backup().OnE2EEBackup(nullptr);
  c->keys().backup().OnE2EEBackup([fn, ctx](const std::string& event, int64_t number) {
    CString e(event);
    bridge_on_e2ee_error(fn, e.get(), number, ctx);
  });
}

extern "C" void Kandro_SetOnE2EEVerify(unsigned long long h, KandroOnE2EEVerify fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().verify().OnE2EEVerify(nullptr);
  c->keys().verify().OnE2EEVerify([fn, ctx](const std::string& peer, const std::string& id,
                                            const std::string& event,
                                            const std::vector<e2ee::SASPiece>& pieces) {
    auto doc = verifyEventDocument(peer, id, event, pieces);
    if (!doc) return;
    CString d(*doc);
    bridge_on_e2ee_verify(fn, d.get(), ctx);
  });
}

extern "C" void Kandro_SetOnE2EEPending(unsigned long long h, KandroOnE2EEPending fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->keys().OnE2EEPending(nullptr);
  c->keys().OnE2EEPending(
      [fn, ctx](const frame::MessageHeader& hd, const std::vector<uint8_t>& payload) {
        if (payload.empty()) return;
        CString from(hd.SenderID), to(hd.TargetID), id(hd.MessageID), kind(hd.Kind);
        // The app reads the bytes only during the call.
        bridge_on_e2ee_pending(fn, from.get(), to.get(), id.get(), kind.get(), hd.Timestamp,
                               const_cast<unsigned char*>(payload.data()),
                               static_cast<int>(payload.size()), ctx);
      });
}

extern "C" void Kandro_SetOnE2EESent(unsigned long long h, KandroOnE2EESent fn, void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->hooks().onE2EESent.set(nullptr);
  c->hooks().onE2EESent.set([fn, ctx](const std::string& id, bool sealed) {
    CString s(id);
    bridge_on_e2ee_sent(fn, s.get(), sealed ? 1 : 0, ctx);
  });
}

extern "C" void Kandro_SetOnE2EESendFailed(unsigned long long h, KandroOnE2EESendFailed fn,
                                           void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->hooks().onE2EESendFailed.set(nullptr);
  // Also raised for clear messages the server refused (delivery receipts with
  // the failure status).
  c->hooks().onE2EESendFailed.set([fn, ctx](const std::string& id, const Error& err) {
    CString s(id);
    CString reason(sendFailureReason(err));
    bridge_on_e2ee_send_failed(fn, s.get(), reason.get(), ctx);
  });
}

extern "C" void Kandro_SetOnCallNeedsConsent(unsigned long long h, KandroOnCallNeedsConsent fn,
                                             void* ctx) {
  auto c = clientFor(h);
  if (!c) return;
  if (!fn) return c->calls().OnCallNeedsConsent(nullptr);
  c->calls().OnCallNeedsConsent([fn, ctx](const std::string& room, const std::string& reason) {
    CString r(room), why(reason);
    bridge_on_call_needs_consent(fn, r.get(), why.get(), ctx);
  });
}
