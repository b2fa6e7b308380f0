// What the screen offers its rows, and the report of a message.
#include "app/chat/activity_log.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/entry_actions.h"
#include "app/chat/detail/report_presenter.h"

namespace kandro::chat {
namespace {

QStringList qtNames(const EntryActions& actions) {
  QStringList out;
  for (const auto& name : actionNames(actions)) out << QString::fromStdString(name);
  return out;
}

QString orEmpty(const std::optional<std::string>& v) {
  return v ? QString::fromStdString(*v) : QString();
}

}  // namespace

QStringList ChatDetailState::entryActions(const QVariantMap& message) const {
  if (!chat_) return {};
  EntryMessage m;
  m.kind = message.value("kind").toString().toStdString();
  m.hasWireId = !message.value("wireId").toString().isEmpty();
  m.hasDeliveryMark = !message.value("deliveryMark").toString().isEmpty();
  return qtNames(messageEntryActions(ChatTraits::of(*chat_), m, rowContext_.takesReports));
}

QStringList ChatDetailState::batchActions() const {
  if (!chat_) return {};
  return qtNames(batchEntryActions(ChatTraits::of(*chat_)));
}

QVariantMap ChatDetailState::reportSubject(const QString& rowId) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!chat_ || !id) return {};
  const auto rows = storage().messages(std::set<store::Uuid>{*id});
  if (rows.empty() || !rows.front()) return {};
  const MessageReportSubject s =
      messageReportSubject(*rows.front(), chat_->kind(), chat_->peerKandroId());
  return {{"target", QString::fromStdString(s.target)},
          {"user", orEmpty(s.user)},
          {"room", orEmpty(s.room)},
          {"messageId", orEmpty(s.messageId)},
          {"canLeave", reportOffersLeave(chat_->kind())}};
}

void ChatDetailState::leaveAfterReport() {
  if (!chat_) return;
  RoomActions* actions = roomActions_;
  if (!actions && appVM()) actions = dynamic_cast<RoomActions*>(appVM()->groupHost());
  if (!actions) return;
  // The leave may end after the screen has gone: it needs nothing of it, and
  // the group service lives as long as the app.
  actions->leaveRoom(chat_->peerKandroId(), [actions](std::optional<std::string> failure) {
    if (failure)
      logActivity(QStringLiteral("✗ leave after a report: ") + actions->failureText(*failure));
  });
}

}  // namespace kandro::chat
