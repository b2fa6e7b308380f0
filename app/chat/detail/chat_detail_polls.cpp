// The screen's part in polls and post counts: a poll card's vote or answer
// goes to the view model, and the posts that come into view are asked for
// their counts.
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/polls/poll_maps.h"

namespace kandro::chat {

void ChatDetailState::votePoll(const QString& wireId, const QVariantMap& action) {
  if (!chat_ || !vm() || wireId.isEmpty()) return;
  const std::optional<store::PollAction> parsed = pollActionOf(action);
  if (!parsed) return;
  ChannelReactionsPort* counts = channelCounts();
  if (!counts) return;
  vm()->posts().performPollAction(*parsed, wireId.toStdString(), peerId(), *counts);
}

void ChatDetailState::wantCounts(const QString& wireId, bool hasPoll, bool openPoll) {
  if (!chat_ || wireId.isEmpty() || chat_->groupState()) return;
  const store::ChatKind kind = chat_->kind();
  if (kind == store::ChatKind::direct) return;
  // Open polls are counted from the vote events on this device.
  if (kind == store::ChatKind::group && (!hasPoll || openPoll)) return;
  ChannelReactionsPort* counts = channelCounts();
  if (!counts) return;
  counts->want(peerId().toStdString(), wireId.toStdString(), false);
}

}  // namespace kandro::chat
