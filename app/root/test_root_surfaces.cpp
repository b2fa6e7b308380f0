#include "app/root/test_root_surfaces.h"

#include <QTimer>
#include <QVariantMap>

namespace kandro::root::testing {

void FakeAppSurface::start() {
  ++startCalls;
  emit startCallsChanged();
}

void FakeAppSurface::acceptTerms() {
  const bool result = acceptResult;
  QTimer::singleShot(0, this, [this, result] {
    if (result) {
      setTermsPending(false);
    }
    emit termsAcceptFinished(result);
  });
}

void FakeAppSurface::setChats(QList<ChatSummary> chats) {
  chats_ = std::move(chats);
  emit chatsChanged();
}

void FakeAppSurface::setChatRows(const QVariantList& rows) {
  QList<ChatSummary> chats;
  for (const QVariant& v : rows) {
    const QVariantMap m = v.toMap();
    chats.append({m.value("id").toString(), m.value("title").toString(),
                  m.value("kind", "direct").toString(), m.value("groupState").toBool(),
                  m.value("unread").toInt()});
  }
  setChats(std::move(chats));
}

void FakeCallSurface::startCall(const QString& peerId, const QString& roomId, const QString& kind) {
  started << peerId + "|" + roomId + "|" + kind;
}

void FakeCallSurface::moveTo(int state, const QString& peerId, const QString& kind,
                             const QString& reason) {
  setState(static_cast<State>(state), peerId, kind, reason);
}

}  // namespace kandro::root::testing
