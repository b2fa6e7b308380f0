// Messaging exports: thin doors over the client's send, receipt, typing,
// presence, delete and clear operations. None waits for the server.
#include <span>

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

template <typename T>
char* idResult(const ClientRef& f, const Result<T>& r, std::string_view failed, logger::Level level,
               std::string_view sent) {
  if (!r.ok()) {
    f.log->write(level, failed, std::array{log::str("err", r.error().message())});
    return nullptr;
  }
  f.log->debug(sent, {log::str("event_id", *r)});
  return newCString(*r);
}

int statusResult(const ClientRef& f, const Status& st, std::string_view failed,
                 logger::Level level) {
  if (st.ok()) return 0;
  f.log->write(level, failed, std::array{log::str("err", st.message())});
  return -1;
}

}  // namespace

extern "C" char* Kandro_SendTextMessage(unsigned long long h, char* target, char* text,
                                        char* messageID) {
  logger::S()->info("mobile: SendTextMessage",
                    {log::uinteger("handle", h), log::str("target", arg(target))});
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SendTextMessage", h);
    return nullptr;
  }
  const std::string body = arg(text);
  auto out = f.c->messages().sendMessage(
      arg(target), arg(messageID), "",
      std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  if (!out.status.ok()) {
    f.log->error("mobile: SendTextMessage failed", {log::str("err", out.status.message())});
    return nullptr;
  }
  f.log->info("mobile: SendTextMessage success", {log::str("message_id", out.id)});
  return newCString(out.id);
}

extern "C" char* Kandro_SendMessageEdit(unsigned long long h, char* target, char* messageID,
                                        char* newText) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return idResult(f, f.c->messages().SendMessageEdit(arg(target), arg(messageID), arg(newText)),
                  "mobile: SendMessageEdit failed", logger::Level::Error,
                  "mobile: SendMessageEdit sent");
}

extern "C" char* Kandro_SendReaction(unsigned long long h, char* target, char* messageID,
                                     char* emoji, int remove, int peerMessage) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  return idResult(f,
                  f.c->messages().SendReaction(arg(target), arg(messageID), arg(emoji), remove != 0,
                                               peerMessage != 0),
                  "mobile: SendReaction failed", logger::Level::Error, "mobile: SendReaction sent");
}

extern "C" char* Kandro_SendReceipt(unsigned long long h, char* target, char* messageID,
                                    char* status) {
  ClientRef f = lookupClient(h);
  if (!f.c) return nullptr;
  auto r = f.c->messages().SendReceipt(arg(target), arg(messageID), arg(status));
  if (!r.ok()) {
    f.log->debug("mobile: SendReceipt failed", {log::str("err", r.error().message())});
    return nullptr;
  }
  return newCString(*r);
}

extern "C" int Kandro_SendDirectTyping(unsigned long long h, char* peer, int state) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  const char* activity = state == 2 ? "audio" : state == 3 ? "video" : "";
  return statusResult(f, f.c->requests().SendDirectActivity(arg(peer), state != 0, activity),
                      "mobile: SendDirectTyping failed", logger::Level::Debug);
}

extern "C" int Kandro_QueryPresence(unsigned long long h, char* peer) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return statusResult(f, f.c->requests().QueryPresence(arg(peer)), "mobile: QueryPresence failed",
                      logger::Level::Debug);
}

extern "C" void Kandro_NetworkAvailable(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  // The client's reconnect logic owns the hint.
  f.c->session().NetworkAvailable();
}

extern "C" int Kandro_SendToRoom(unsigned long long h, char* room, char* text) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return f.c->messages().SendToRoom(arg(room), arg(text)).ok() ? 0 : -1;
}

extern "C" int Kandro_DeleteMessage(unsigned long long h, char* peer, char* messageID,
                                    char* scope) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("DeleteMessage", h);
    return -1;
  }
  return statusResult(f, f.c->requests().DeleteMessage(arg(peer), arg(messageID), arg(scope)),
                      "mobile: DeleteMessage failed", logger::Level::Error);
}

extern "C" int Kandro_DeleteMediaMessage(unsigned long long h, char* peer, char* messageID,
                                         char* scope, char* mediaType) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return statusResult(
      f, f.c->requests().DeleteMediaMessage(arg(peer), arg(messageID), arg(scope), arg(mediaType)),
      "mobile: DeleteMediaMessage failed", logger::Level::Error);
}

extern "C" int Kandro_ClearChat(unsigned long long h, char* peer, char* scope) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("ClearChat", h);
    return -1;
  }
  return statusResult(f, f.c->requests().ClearChat(arg(peer), arg(scope)),
                      "mobile: ClearChat failed", logger::Level::Error);
}
