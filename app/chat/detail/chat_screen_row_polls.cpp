// The rows' part in polls and post counts: a poll card's vote or answer goes
// to the view model, and the posts that come into view are asked for their
// counts.
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/chat_screen_row_actions.h"
#include "app/chat/detail/screen_chat.h"
#include "app/chat/polls/poll_maps.h"

namespace kandro::chat {

void ChatScreenRowActions::votePoll(const QString& wireId, const QVariantMap& action) {
  ChatViewModel* vm = screen_.chatViewModel();
  if (!screen_.chat() || !vm || wireId.isEmpty()) return;
  const std::optional<store::PollAction> parsed = pollActionOf(action);
  if (!parsed) return;
  ChannelReactionsPort* counts = channelCounts();
  if (!counts) return;
  vm->posts().performPollAction(*parsed, wireId.toStdString(), screen_.peerId(), *counts);
}

void ChatScreenRowActions::wantCounts(const QString& wireId, bool hasPoll, bool openPoll) {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat || wireId.isEmpty() || chat->groupState()) return;
  const store::ChatKind kind = chat->kind();
  if (kind == store::ChatKind::direct) return;
  // Open polls are counted from the vote events on this device.
  if (kind == store::ChatKind::group && (!hasPoll || openPoll)) return;
  ChannelReactionsPort* counts = channelCounts();
  if (!counts) return;
  counts->want(screen_.peerId().toStdString(), wireId.toStdString(), false);
}

}  // namespace kandro::chat
