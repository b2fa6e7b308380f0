// What the screen offers its rows, and the report of a message.
#include "app/chat/activity_log.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/chat_screen_row_actions.h"
#include "app/chat/detail/entry_actions.h"
#include "app/chat/detail/report_presenter.h"
#include "app/chat/detail/screen_chat.h"
#include "app/state/app_view_model.h"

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

QStringList ChatScreenRowActions::entryActions(const QVariantMap& message) const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return {};
  EntryMessage m;
  m.kind = message.value("kind").toString().toStdString();
  m.hasWireId = !message.value("wireId").toString().isEmpty();
  m.hasDeliveryMark = !message.value("deliveryMark").toString().isEmpty();
  return qtNames(messageEntryActions(ChatTraits::of(*chat), m, capabilities_.takesReports()));
}

QStringList ChatScreenRowActions::batchActions() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return {};
  return qtNames(batchEntryActions(ChatTraits::of(*chat)));
}

QVariantMap ChatScreenRowActions::reportSubject(const QString& rowId) {
  const store::ChatPtr& chat = screen_.chat();
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!chat || !id) return {};
  const auto rows = screen_.storage().messages().messages(std::set<store::Uuid>{*id});
  if (rows.empty() || !rows.front()) return {};
  const MessageReportSubject s =
      messageReportSubject(*rows.front(), chat->kind(), chat->peerKandroId());
  return {{"target", QString::fromStdString(s.target)},
          {"user", orEmpty(s.user)},
          {"room", orEmpty(s.room)},
          {"messageId", orEmpty(s.messageId)},
          {"canLeave", reportOffersLeave(chat->kind())}};
}

void ChatScreenRowActions::leaveAfterReport() {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return;
  RoomActions* actions = roomActions_;
  state::AppViewModel* app = screen_.appViewModel();
  if (!actions && app) actions = dynamic_cast<RoomActions*>(app->groupHost());
  if (!actions) return;
  // The leave may end after the screen has gone: it needs nothing of it, and
  // the group service lives as long as the app.
  actions->leaveRoom(chat->peerKandroId(), [actions](std::optional<std::string> failure) {
    if (failure)
      logActivity(QStringLiteral("✗ leave after a report: ") + actions->failureText(*failure));
  });
}

}  // namespace kandro::chat
