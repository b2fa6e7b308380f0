// Adapters of received messages, message events, deleted messages and
// cleared chats, and the wiring of every adapter at connect.
#include "sdk/client/client.h"
#include "sdk/mobile/event_documents.h"
#include "sdk/mobile/events.h"
#include "sdk/mobile/events_account.h"
#include "sdk/mobile/events_calls.h"
#include "sdk/mobile/events_files.h"
#include "sdk/mobile/events_groups.h"
#include "sdk/mobile/events_profile.h"
#include "sdk/mobile/events_swarm.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

// The message functions, taken together from one holding of the lock.
struct MessagePairs {
  CallbackPair<KandroOnMessageEvent> event;
  CallbackPair<KandroOnMessageJSON> json;
  CallbackPair<KandroOnMessage> plain;
};

MessagePairs messageCallbacks(const Entry& e) {
  std::lock_guard lk(e.mu);
  return {{e.cb.onMessageEvent, e.cb.onMessageEventUD},
          {e.cb.onMessageJSON, e.cb.onMessageJSONUD},
          {e.cb.onMessage, e.cb.onMsgUD}};
}

void deliverMessageEvent(const MessagePairs& cbs, logger::Logger& logger,
                         const client::ParsedMessage& m, const std::string& label) {
  if (!cbs.event.fn) return;
  auto doc = messageEventJSON(m.Header, m.Body.text(), label);
  if (!doc.ok()) {
    logger.debug("mobile: message event dropped", {log::str("message_id", m.Header.MessageID),
                                                   log::str("err", doc.error().message())});
    return;
  }
  CString c(*doc);
  bridge_on_message_event(cbs.event.fn, c.get(), cbs.event.ctx);
}

bool deliverMessageJSON(const MessagePairs& cbs, const client::ParsedMessage& m,
                        const std::string& label) {
  if (!cbs.json.fn) return false;
  CString c(messageJSON(m.Header, m.Body.text(), label));
  bridge_on_message_json(cbs.json.fn, c.get(), cbs.json.ctx);
  return true;
}

// The label of a received message: the client's key manager knows whether a
// clear message should have come sealed ("suspect"); an entry without its
// client (or a client without encryption) has only the header to go by.
std::string securityOf(const Entry& e, const frame::MessageHeader& h) {
  std::shared_ptr<client::Client> c;
  {
    std::lock_guard lk(e.mu);
    c = e.c;
  }
  return c ? c->keys().MessageSecurity(h) : securityLabel(h);
}

}  // namespace

void onMessageAdapter(Entry& e, logger::Logger& logger, const client::ParsedMessage& m) {
  const auto& h = m.Header;
  logger.debug("mobile: AddOnMessage handler called",
               {log::str("sender", h.SenderID), log::str("message_id", h.MessageID),
                log::uinteger("body_len", m.Body.text().size())});
  const MessagePairs cbs = messageCallbacks(e);
  const std::string label = securityOf(e, h);
  e.security.note(h.MessageID, label);
  if (!h.Kind.empty()) {
    deliverMessageEvent(cbs, logger, m, label);
    return;
  }
  if (deliverMessageJSON(cbs, m, label)) return;
  if (!cbs.plain.fn) {
    logger.warn("mobile: onMessage callback is nil");
    return;
  }
  // A C string ends at its first NUL: a text holding one would reach the
  // app cut short, as if whole. The JSON form carries such a text whole.
  const std::string_view text = m.Body.text();
  for (std::string_view field : {std::string_view(h.SenderID), std::string_view(h.TargetID),
                                 std::string_view(h.MessageID), text}) {
    if (field.find('\0') == std::string_view::npos) continue;
    logger.warn("mobile: onMessage dropped: a NUL byte inside the message",
                {log::str("message_id", h.MessageID), log::uinteger("body_len", text.size())});
    return;
  }
  CString sender(h.SenderID);
  CString target(h.TargetID);
  CString id(h.MessageID);
  CString body(text);
  bridge_on_message(cbs.plain.fn, sender.get(), target.get(), id.get(), body.get(), h.Timestamp,
                    cbs.plain.ctx);
}

void onMessageDeletedAdapter(const Entry& e, logger::Logger&,
                             const frame::MessageDeletedCommand& c) {
  auto p = pairOf(e, &ClientCallbacks::onMessageDeleted, &ClientCallbacks::onMessageDeletedUD);
  if (!p.fn) return;
  // The writer cannot fail, so the marshal-failure warning has no cause here.
  CString doc(messageDeletedJSON(c));
  bridge_on_message_deleted(p.fn, doc.get(), p.ctx);
}

void onChatClearedAdapter(const Entry& e, logger::Logger&, const frame::ChatClearedCommand& c) {
  auto p = pairOf(e, &ClientCallbacks::onChatCleared, &ClientCallbacks::onChatClearedUD);
  if (!p.fn) return;
  CString doc(chatClearedJSON(c));
  bridge_on_chat_cleared(p.fn, doc.get(), p.ctx);
}

void wireAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  std::shared_ptr<logger::Logger> lg;
  {
    std::lock_guard lk(entryPtr->mu);
    lg = entryPtr->logger;
  }
  // Runs `fn` with the entry when it is still alive.
  auto with = [weak, lg](auto fn) {
    return [weak, lg, fn](auto&&... args) {
      if (auto e = weak.lock()) fn(*e, *lg, args...);
    };
  };
  c.hooks().onConnect.set(with([](Entry& e, logger::Logger& l) { onConnectAdapter(e, l); }));
  c.hooks().onConnectionLost.set(
      with([](Entry& e, logger::Logger& l) { onConnectionLostAdapter(e, l); }));
  c.hooks().onDisconnect.set(
      with([](Entry& e, logger::Logger& l, const Error& err) { onDisconnectAdapter(e, l, err); }));
  c.dispatch().AddOnMessage(with([](Entry& e, logger::Logger& l, const client::ParsedMessage& m) {
    onMessageAdapter(e, l, m);
  }));
  c.hooks().onMessageDeleted.set(
      with([](Entry& e, logger::Logger& l, const frame::MessageDeletedCommand& d) {
        onMessageDeletedAdapter(e, l, d);
      }));
  c.hooks().onChatCleared.set(
      with([](Entry& e, logger::Logger& l, const frame::ChatClearedCommand& d) {
        onChatClearedAdapter(e, l, d);
      }));
  c.hooks().onRoomUpdate.set(with(
      [](Entry& e, logger::Logger& l, const frame::Frame& f) { onRoomUpdateAdapter(e, l, f); }));
  c.hooks().onRoomList.set(
      with([](Entry& e, logger::Logger&, const frame::Frame& f) { onRoomListAdapter(e, f); }));
  c.hooks().onUserSearchResult.set(with(
      [](Entry& e, logger::Logger&, const frame::Frame& f) { onUserSearchResultAdapter(e, f); }));
  c.hooks().onTyping.set(
      with([](Entry& e, logger::Logger& l, const frame::Frame& f) { onTypingAdapter(e, l, f); }));
  c.hooks().onMessageSent.set(
      with([](Entry& e, logger::Logger&, const std::string& id) { onMessageSentAdapter(e, id); }));
  c.hooks().onPresence.set(with(
      [](Entry& e, logger::Logger&, const frame::PresenceStatus& p) { onPresenceAdapter(e, p); }));
  c.hooks().onRoomDeleted.set(with(
      [](Entry& e, logger::Logger& l, const frame::Frame& f) { onRoomDeletedAdapter(e, l, f); }));
  c.hooks().onOperationError.set(
      with([](Entry& e, logger::Logger&, frame::FrameType t, const std::string& m) {
        onOperationErrorAdapter(e, t, m);
      }));
  wireAccountAdapters(entryPtr, c);
  wireFileAdapters(entryPtr, c);
  wireCallAdapters(entryPtr, c);
  wireProfileAdapters(entryPtr, c);
  wireGroupAdapters(entryPtr, c);
  wireSwarmAdapter(entryPtr, c);
}

}  // namespace kandro::mobile
