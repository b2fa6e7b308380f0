#include "app/state/kandro_client_link.h"

#include "app/client/e2ee_message_marks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThreadPool>
#include <cstdio>

namespace kandro::state {
namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

KandroClientLink::KandroClientLink(std::shared_ptr<app::KandroClient> client,
                                   const app::E2EEMessageMarks* marks)
    : client_(std::move(client)), marks_(marks) {}

void KandroClientLink::setOnMessage(MessageHandler handler) {
  if (auto c = client_.lock()) c->handlers().setOnMessage(std::move(handler));
}

void KandroClientLink::setOnFileAvail(FileAvailHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnFileAvail({});
  c->handlers().setOnFileAvail([handler](const QString& fileId, const QString& fileName,
                                         int64_t size, const QString& sender,
                                         const QString& recipient) {
    handler(utf8(fileId), utf8(fileName), size, utf8(sender), utf8(recipient));
  });
}

void KandroClientLink::setOnUserSearchResult(UserSearchHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnUserSearchResult({});
  c->handlers().setOnUserSearchResult(
      [handler](const QStringList& matches, const std::vector<app::GroupInfoWire>& channels) {
        std::vector<std::string> users;
        for (const QString& m : matches) users.push_back(utf8(m));
        handler(users, channels);
      });
}

void KandroClientLink::setOnMessageDeleted(MessageDeletedHandler handler) {
  if (auto c = client_.lock()) c->handlers().setOnMessageDeleted(std::move(handler));
}

void KandroClientLink::setOnChatCleared(ChatClearedHandler handler) {
  if (auto c = client_.lock()) c->handlers().setOnChatCleared(std::move(handler));
}

void KandroClientLink::setOnMessageEvent(MessageEventHandler handler) {
  if (auto c = client_.lock()) c->handlers().setOnMessageEvent(std::move(handler));
}

void KandroClientLink::setOnCallInviteAck(CallInviteAckHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnCallInviteAck({});
  c->handlers().setOnCallInviteAck([handler](const QString& callId, const QString& calleeId,
                                             const QString& roomId, const QString& kind) {
    handler(utf8(callId), utf8(calleeId), utf8(roomId), utf8(kind));
  });
}

void KandroClientLink::setOnCallStatus(CallStatusHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnCallStatus({});
  c->handlers().setOnCallStatus([handler](const QString& callId, const QString& state) {
    handler(utf8(callId), utf8(state));
  });
}

void KandroClientLink::setOnMessageSent(MessageSentHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnMessageSent({});
  c->handlers().setOnMessageSent([handler](const QString& id) { handler(utf8(id)); });
}

void KandroClientLink::setOnPresence(PresenceHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnPresence({});
  c->handlers().setOnPresence([handler](const QString& peer, bool online,
                                        const std::optional<QDateTime>& lastSeen) {
    std::optional<Date> seen;
    if (lastSeen) {
      seen = store::dateFromSeconds(static_cast<double>(lastSeen->toMSecsSinceEpoch()) / 1000.0);
    }
    handler(utf8(peer), online, seen);
  });
}

void KandroClientLink::setOnDirectTyping(DirectTypingHandler handler) {
  auto c = client_.lock();
  if (!c) return;
  if (!handler) return c->handlers().setOnDirectTyping({});
  c->handlers().setOnDirectTyping(
      [handler](const QString& peer, std::optional<app::PeerActivity> activity) {
        handler(utf8(peer), activity);
      });
}

void KandroClientLink::submitHeld() {
  auto c = client_.lock();
  if (!c || marks_ == nullptr) return;
  // Copied under the marks' lock, handed over outside it: the SDK may call
  // back into the marks while it takes a payload.
  for (const QByteArray& payload : marks_->waitingPayloads()) {
    c->e2ee().submitHeld(payload);
  }
}

std::optional<std::string> KandroClientLink::sendReceipt(const std::string& peer,
                                                         const std::string& wireId,
                                                         const std::string& status) {
  auto c = client_.lock();
  if (!c) return std::nullopt;
  return c->messages().sendReceipt(peer, wireId, status);
}

bool KandroClientLink::sendDirectTyping(const std::string& peer, int code) {
  auto c = client_.lock();
  if (!c) return false;
  return c->messages().sendDirectTyping(peer, code) == 0;
}

bool KandroClientLink::sendGroupTyping(const std::string& room, int state) {
  auto c = client_.lock();
  if (!c) return false;
  return c->groups().sendGroupTyping(room, state != 0) == 0;
}

bool KandroClientLink::queryPresence(const std::string& peer) {
  auto c = client_.lock();
  if (!c) return false;
  return c->messages().queryPresence(peer) == 0;
}

void KandroClientLink::terms(const std::string& version,
                             std::function<void(std::optional<std::string>)> done) {
  auto c = client_.lock();
  if (!c) {
    done(std::nullopt);
    return;
  }
  // The request waits for the service, so it runs off the main thread; the
  // answer comes back to the main thread.
  QThreadPool::globalInstance()->start(
      [client = client_, version, done = std::move(done), one = termsOneAtATime_] {
        std::optional<std::string> reply;
        std::lock_guard lk(*one);
        if (auto c = client.lock()) {
          if (auto text = c->account().terms(QString::fromStdString(version)))
            reply = text->toStdString();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, reply] { done(reply); }, Qt::QueuedConnection);
      });
}

std::string KandroClientLink::identityText() const {
  auto c = client_.lock();
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(c.get()));
  return text;
}

}  // namespace kandro::state
