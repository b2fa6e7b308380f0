#include "app/root/desktop_notices.h"

#include <utility>

#include "app/calls/call_screen_rules.h"
#include "app/chat/chatlist/chat_preview.h"
#include "app/platform/push_notification_service.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"

namespace kandro::root {

using State = calls::CallSurface::State;

DesktopNotices::DesktopNotices(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

QString DesktopNotices::nameOf(const QString& peerId) const {
  return calls::peerDisplayName(peerId, deps_.storage);
}

void DesktopNotices::messageArrived(const store::Chat& chat, const store::KandroChatMessage& row) {
  if (inFront()) return;
  const std::optional<QString> line = chat::messagePreview(row, nullptr);
  if (!line || line->isEmpty()) return;
  const QString peer = QString::fromStdString(chat.peerKandroId());
  const QString sender = QString::fromStdString(row.senderKandroId());
  app::DesktopNotice notice;
  notice.title = chat.title().empty() ? peer : QString::fromStdString(chat.title());
  notice.body = *line;
  notice.senderId = sender;
  switch (chat.kind()) {
    case store::ChatKind::direct:
      notice.senderId = peer;
      break;
    case store::ChatKind::group:
      notice.body = nameOf(sender) + QStringLiteral(": ") + *line;
      notice.roomId = peer;
      break;
    case store::ChatKind::channel:
      notice.roomId = peer;
      break;
  }
  deps_.post(notice);
}

void DesktopNotices::followCalls(calls::CallSurface* call) {
  if (call_) call_->disconnect(this);
  call_ = call;
  if (!call_) return;
  connect(call_, &calls::CallSurface::stateTransition, this, &DesktopNotices::callTransition);
  connect(call_, &calls::CallSurface::callMissed, this, &DesktopNotices::callMissed);
}

void DesktopNotices::callTransition(State from, State to) {
  if (to == State::Incoming && from != State::Incoming) {
    ringTag_ = QStringLiteral("call-%1").arg(++rings_);
    if (inFront()) return;
    app::DesktopNotice notice;
    notice.title = nameOf(call_->peerId());
    notice.body = call_->callKind() == QLatin1String("video") ? tr("Video call") : tr("Voice call");
    notice.senderId = call_->peerId();
    notice.category = QStringLiteral("call.incoming");
    notice.actions = {{QString::fromLatin1(kAccept), tr("Accept")},
                      {QString::fromLatin1(kDecline), tr("Decline")}};
    notice.tag = ringTag_;
    notice.urgent = true;
    deps_.post(notice);
  } else if (from == State::Incoming && to != State::Incoming && !ringTag_.isEmpty()) {
    deps_.close(std::exchange(ringTag_, QString()));
  }
}

void DesktopNotices::callMissed(const QString& peerId) {
  if (inFront()) return;
  app::DesktopNotice notice;
  notice.title = nameOf(peerId);
  notice.body = calls::historyDetailText(store::CallHistoryStatus::missed, 0);
  notice.senderId = peerId;
  notice.category = QStringLiteral("call.unanswered");
  deps_.post(notice);
}

void DesktopNotices::actionInvoked(const QString& tag, const QString& action) {
  // A button of a call that no longer rings answers nothing.
  if (tag.isEmpty() || tag != ringTag_ || !call_ || call_->state() != State::Incoming) return;
  if (action == QLatin1String(kAccept)) {
    call_->answer();
  } else if (action == QLatin1String(kDecline)) {
    call_->decline();
  }
}

}  // namespace kandro::root
