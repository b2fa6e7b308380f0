// ChannelPosts: votes, answers and reactions on channel posts. A poll the
// service counts changes on the post only after the SDK accepted the vote;
// then the own choice is recorded at once and fresh counts are asked for.
// An open poll's vote is worked out from the stored vote events, sent with
// the open mark and stored as one more vote event under its request id.
#include <algorithm>
#include <limits>

#include "app/chat/channel_posts.h"
#include "app/chat/history/row_folds.h"
#include "app/chat/reaction_rules.h"
#include "app/store/post_records.h"

namespace kandro::chat {
namespace {

bool fitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void ChannelPosts::performPollAction(const store::PollAction& action, const std::string& messageId,
                                     const QString& room, ChannelReactionsPort& reactions) {
  const std::string roomId = room.toStdString();
  store::ChatPtr chat = storage().chats().chat(roomId);
  if (!chat) return;
  store::MessagePtr post = storage().messages().message(chat->id(), messageId);
  if (!post) return;
  auto poll = decodePoll(post->pollJSON());
  if (!poll) return;
  auto client = deps_.client();
  QPointer<ChannelPosts> weak(this);
  ChannelReactionsPort* counts = &reactions;

  if (poll->open != true) {
    if (const auto* vote = std::get_if<store::PollVote>(&action);
        vote && !fitsInt32(vote->option)) {
      return;
    }
    deps_.pool->start([client, action, roomId, messageId, weak, counts] {
      if (!client) return;
      if (const auto* chosen = std::get_if<store::PollVote>(&action)) {
        const store::PollVote vote = *chosen;
        if (!client->groups().sendVote(roomId, messageId, static_cast<std::int32_t>(vote.option),
                                       vote.remove)) {
          return;
        }
        onMainThread(weak, [=](ChannelPosts&) {
          counts->applyOwnVote(roomId, messageId, vote.option, vote.remove);
          counts->want(roomId, messageId, true);
        });
        return;
      }
      const store::PollAnswer answer = std::get<store::PollAnswer>(action);
      if (!client->groups().sendVoteJSON(roomId, messageId, answer, false)) return;
      onMainThread(weak, [=](ChannelPosts&) {
        counts->applyOwnAnswer(roomId, messageId, answer);
        counts->want(roomId, messageId, true);
      });
    });
    return;
  }

  std::vector<rowfold::Vote> votes;
  for (const store::EventPtr& e : storage().events().events(store::TargetMessageId{messageId})) {
    if (e->kind() != "vote") continue;
    votes.push_back({e->senderKandroId(), rowfold::decodeIntList(e->text()), e->timestamp()});
  }
  const std::string self = deps_.selfId().toStdString();
  const rowfold::Tally current =
      rowfold::tally(votes, poll->options.size(), poll->quiz.has_value(), self);
  const std::vector<std::int64_t> choice = store::openPollChoice(*poll, current.mine, action);
  deps_.pool->start([client, roomId, messageId, choice, weak, self] {
    if (!client) return;
    std::optional<std::string> requestId =
        client->groups().sendVoteJSON(roomId, messageId, choice, true);
    if (!requestId) return;
    const std::string text = nlohmann::json(choice).dump();
    onMainThread(weak, [=](ChannelPosts& posts) {
      auto event = store::MessageEvent::make(roomId, *requestId, messageId, self, "vote", text,
                                             std::nullopt, false, store::now());
      if (!posts.storage().events().insertEventIfNew(event)) return;
      posts.storage().saveChanges();
    });
  });
}

void ChannelPosts::toggleReaction(const std::string& emoji, const std::string& messageId,
                                  const QString& room, ChannelReactionsPort& reactions) {
  if (!isSingleReactionEmoji(emoji)) return;
  const std::string roomId = room.toStdString();
  store::ChatPtr chat = storage().chats().chat(roomId);
  if (!chat) return;
  store::MessagePtr post = storage().messages().message(chat->id(), messageId);
  if (!post) return;
  const std::vector<std::string> mine = store::storedMyReactions(*post);
  const bool remove = std::find(mine.begin(), mine.end(), emoji) != mine.end();
  if (!remove && mine.size() >= kReactionLimit) return;
  auto client = deps_.client();
  QPointer<ChannelPosts> weak(this);
  ChannelReactionsPort* counts = &reactions;
  deps_.pool->start([client, roomId, messageId, emoji, remove, weak, counts] {
    if (!client || !client->messages().sendReaction(roomId, messageId, emoji, remove, false))
      return;
    onMainThread(weak, [=](ChannelPosts&) {
      counts->applyOwnReaction(roomId, messageId, emoji, remove);
      counts->want(roomId, messageId, true);
    });
  });
}

}  // namespace kandro::chat
