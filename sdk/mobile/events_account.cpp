#include "sdk/mobile/events_account.h"

#include "sdk/mobile/identity_documents.h"
#include "sdk/mobile/trampolines_account.h"

namespace kandro::mobile {

void onAccountDeletedAdapter(const Entry& e, const std::string& status) {
  auto p = pairOf(e, &ClientCallbacks::onAccountDeleted, &ClientCallbacks::onAccountDeletedUD);
  if (!p.fn) return;
  CString s(status);
  bridge_on_account_deleted(p.fn, s.get(), p.ctx);
}

void onPasswordChangedAdapter(const Entry& e, const std::string& accessToken,
                              const std::string& refreshToken, int64_t expiresIn,
                              const std::string& error) {
  auto p = pairOf(e, &ClientCallbacks::onPasswordChanged, &ClientCallbacks::onPasswordChangedUD);
  if (!p.fn) return;
  CString doc(passwordChangedJSON(accessToken, refreshToken, expiresIn, error));
  bridge_on_password_changed(p.fn, doc.get(), p.ctx);
}

void onEmailChangedAdapter(const Entry& e, const std::string& status, const std::string& error) {
  auto p = pairOf(e, &ClientCallbacks::onEmailChanged, &ClientCallbacks::onEmailChangedUD);
  if (!p.fn) return;
  CString s(status);
  CString err(error);
  bridge_on_email_changed(p.fn, s.get(), err.get(), p.ctx);
  // Freed in the reverse order of their making: err, then s.
}

void onPushRegisteredAdapter(const Entry& e, const std::string& status, const std::string& error) {
  auto p = pairOf(e, &ClientCallbacks::onPushRegistered, &ClientCallbacks::onPushRegisteredUD);
  if (!p.fn) return;
  CString s(status);
  CString err(error);
  bridge_on_push_registered(p.fn, s.get(), err.get(), p.ctx);
}

void onExternalProtocolAdapter(const Entry& e, const client::ExternalProtocolEvent& ev) {
  auto p = pairOf(e, &ClientCallbacks::onExternalProtocolEvent,
                  &ClientCallbacks::onExternalProtocolEventUD);
  if (!p.fn) return;
  CString protocol(ev.ProtocolID);
  CString swarm(ev.SwarmID);
  CString agent(ev.AgentID);
  // The app gets a pointer into the event's own bytes, valid for the call.
  auto* raw = ev.Raw.empty() ? nullptr : const_cast<unsigned char*>(ev.Raw.data());
  bridge_on_external_protocol_event(p.fn, protocol.get(), swarm.get(), agent.get(), ev.Ext, raw,
                                    static_cast<unsigned long>(ev.Raw.size()), p.ctx);
}

void wireAccountAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  // Runs `fn` with the entry when it is still alive.
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto e = weak.lock()) fn(*e, args...);
    };
  };
  c.hooks().onAccountDeleted.set(
      with([](Entry& e, const std::string& status) { onAccountDeletedAdapter(e, status); }));
  c.hooks().onPasswordChanged.set(
      with([](Entry& e, const std::string& access, const std::string& refresh, int64_t expiresIn,
              const std::string& error) {
        onPasswordChangedAdapter(e, access, refresh, expiresIn, error);
      }));
  c.hooks().onEmailChanged.set(
      with([](Entry& e, const std::string& status, const std::string& error) {
        onEmailChangedAdapter(e, status, error);
      }));
  c.hooks().onPushRegistered.set(
      with([](Entry& e, const std::string& status, const std::string& error) {
        onPushRegisteredAdapter(e, status, error);
      }));
  c.relay().AddOnExternalProtocolEvent(with(
      [](Entry& e, const client::ExternalProtocolEvent& ev) { onExternalProtocolAdapter(e, ev); }));
}

}  // namespace kandro::mobile
