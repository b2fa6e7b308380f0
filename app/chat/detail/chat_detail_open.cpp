// Opening and leaving the chat screen, its returns from the background,
// marking the chat read, dropping the view model's own pending rows, typing
// and recording signals and answers to action cards.
#include <QPointer>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

void ChatDetailState::open() {
  setOnScreen(true);
  if (chat_ && vm()) vm()->setTarget(QString::fromStdString(chat_->peerKandroId()));
  if (chat_ && appVM()) appVM()->screen().setVisibleChatId(chat_->id());
  markChatRead();
  if (chat_ && appVM()) appVM()->activity().startPresencePolling(*chat_);
  removeOwnRows();
  newRefreshTrigger();
  setOlderArmed(false);
  setOpenedAtNewest(false);
  // Older pages wait until the list has been laid out at its end; the top of
  // a list that is still filling would otherwise page at once. Leaving does
  // not cancel the arming.
  QPointer<ChatDetailState> weak(this);
  scheduler_(kOlderArmDelay, [weak] {
    if (weak) weak->setOlderArmed(true);
  });
  refreshPeerState();
  disconnect(storedMessages_);
  storedMessages_ =
      connect(&app::AppNotifications::instance(), &app::AppNotifications::chatMessagesUpdated, this,
              &ChatDetailState::onStoredMessagesChanged);
  storedChanges_.listen(storage().announcements(), [this](const store::StoreChange& change) {
    if (chat_ && change.chats.contains(chat_->id())) newRefreshTrigger();
  });
  for (const auto& c : screenWatches_) disconnect(c);
  screenWatches_.clear();
  auto& bus = app::AppNotifications::instance();
  screenWatches_.push_back(
      connect(&bus, &app::AppNotifications::chatDeleted, this, &ChatDetailState::onChatDeleted));
  // The app asked to show this chat again: the rows are read anew.
  screenWatches_.push_back(connect(&bus, &app::AppNotifications::showChat, this,
                                   &ChatDetailState::onStoredMessagesChanged));
  // A contact may now be linked to the chat (or renamed): the record is
  // read again, whichever contact it was.
  screenWatches_.push_back(
      connect(&bus, &app::AppNotifications::contactAdded, this, &ChatDetailState::reloadChat));
  screenWatches_.push_back(
      connect(&bus, &app::AppNotifications::contactUpdated, this, &ChatDetailState::reloadChat));
  recompute();
}

void ChatDetailState::onStoredMessagesChanged(const QString& chatId) {
  const auto id = store::Uuid::parse(chatId.toStdString());
  if (!id || !chat_ || *id != chat_->id()) return;
  newRefreshTrigger();
}

void ChatDetailState::leave() {
  if (chat_ && appVM()) {
    // Another chat's screen may already have taken the visible chat.
    if (appVM()->screen().visibleChatId() == chat_->id())
      appVM()->screen().setVisibleChatId(std::nullopt);
    appVM()->activity().stopChatSignals(*chat_);
  }
  setOnScreen(false);
  dropSubscriptions();
  if (vm()) vm()->setMessages({});
  selection_->endOnLeaving();
}

void ChatDetailState::dropSubscriptions() {
  disconnect(storedMessages_);
  storedMessages_ = {};
  storedChanges_.reset();
  for (const auto& c : screenWatches_) disconnect(c);
  screenWatches_.clear();
}

void ChatDetailState::markChatRead() {
  if (!chat_ || chat_->unreadCount() <= 0) return;
  chat_->setUnreadCount(0);
  // The app state saves the store (a failed save is dropped) and publishes
  // the chats with the new count.
  if (appVM()) appVM()->noteChatChanged(std::nullopt);
}

void ChatDetailState::removeOwnRows() {
  if (!vm()) return;
  const std::string self = vm()->session().selfId().toStdString();
  const auto own = [&self](const std::string& sender) { return sender == self || sender == "me"; };
  std::vector<store::UIChatMessage> kept;
  bool removed = false;
  for (const auto& row : vm()->messages()) {
    bool drop = false;
    if (const auto* text = std::get_if<store::UIChatMessage::Text>(&row.kind)) {
      drop = own(text->sender);
    } else if (const auto* file = std::get_if<store::UIChatMessage::FileNotif>(&row.kind)) {
      drop = own(file->sender);
    }
    if (drop) {
      removed = true;
    } else {
      kept.push_back(row);
    }
  }
  if (removed) vm()->setMessages(std::move(kept));
}

void ChatDetailState::composerTextChanged(const QString& text) {
  // Nobody is told that the user is writing a channel post.
  if (!chat_ || !appVM() || chat_->kind() == store::ChatKind::channel) return;
  appVM()->activity().scheduleTypingStop(text.toStdString(), chat_->peerKandroId());
}

void ChatDetailState::endTyping() {
  if (!chat_ || !appVM()) return;
  appVM()->activity().stopTyping(chat_->peerKandroId());
}

void ChatDetailState::answerActionCard(const QString& of, const QVariantMap& item) {
  if (!chat_ || !vm()) return;
  store::ActionItem chosen;
  chosen.id = item.value(QStringLiteral("id")).toString().toStdString();
  chosen.title = item.value(QStringLiteral("title")).toString().toStdString();
  if (item.contains(QStringLiteral("destructive"))) {
    chosen.destructive = item.value(QStringLiteral("destructive")).toBool();
  }
  if (chosen.id.empty()) return;
  vm()->sendActionReply(of.toStdString(), chosen);
}

void ChatDetailState::onChatDeleted(const QString& chatId) {
  const auto id = store::Uuid::parse(chatId.toStdString());
  if (id && chat_ && *id == chat_->id()) emit dismissRequested();
}

void ChatDetailState::applicationActivated() {
  markChatRead();
  if (chat_ && appVM()) appVM()->activity().startPresencePolling(*chat_);
}

void ChatDetailState::returnedToScreen(int rowsShown) {
  applicationActivated();
  if (!chat_) return;
  store::FetchDescriptor<store::KandroChatMessage> d;
  d.predicate = store::message_col::chatId == chat_->id();
  const auto stored = storage().context().fetchCount(d);
  const std::int64_t count = stored.ok() ? *stored : -1;
  logActivity(
      QStringLiteral("[Chat] back on screen: %1 rows shown, %2 stored").arg(rowsShown).arg(count));
}

void ChatDetailState::wentToBackground() {
  if (chat_ && appVM()) appVM()->activity().stopChatSignals(*chat_);
}

void ChatDetailState::recordingChanged(bool recording, const QString& kind) {
  if (!chat_ || !appVM()) return;
  if (!recording) {
    appVM()->activity().stopRecordingSignal(chat_->peerKandroId());
    return;
  }
  const auto activity = kind == QLatin1String("voice") ? app::PeerActivity::recordingAudio
                                                       : app::PeerActivity::recordingVideo;
  appVM()->activity().startRecordingSignal(activity, chat_->peerKandroId());
}

}  // namespace kandro::chat
