#include "app/groups/channel_reactions.h"

#include <algorithm>
#include <utility>

#include "app/store/post_records.h"
#include "app/store/post_votes.h"

namespace kandro::groups {
namespace {

double secondsBetween(store::Date from, store::Date to) { return (to - from).count(); }

store::VoteState storedVotes(const store::KandroChatMessage& row, const store::PollPayload& poll) {
  store::VoteState votes{
      store::storedIndexList(row.voteCountsJSON()).value_or(std::vector<std::int64_t>{}),
      store::storedIndexList(row.myVotesJSON()).value_or(std::vector<std::int64_t>{})};
  store::extendCounts(votes, poll.options.size());
  return votes;
}

void writeVotes(store::KandroChatMessage& row, const store::VoteState& votes) {
  row.setVoteCountsJSON(store::listText(votes.counts));
  row.setMyVotesJSON(store::listText(votes.mine));
}

}  // namespace

ChannelReactions::ChannelReactions(store::StorageService& storage, state::StateClock& clock)
    : storage_(storage), clock_(clock), self_(std::make_shared<ChannelReactions*>(this)) {}

ChannelReactions::~ChannelReactions() = default;

void ChannelReactions::want(const std::string& room, const std::string& messageId, bool force) {
  const store::Date now = clock_.now();
  if (!force) {
    auto it = askedAt_.find(messageId);
    if (it != askedAt_.end() && secondsBetween(it->second, now) < kMinInterval) return;
  }
  askedAt_[messageId] = now;
  wanted_[room].insert(messageId);
  if (flush_) return;
  std::weak_ptr<ChannelReactions*> weak = self_;
  flush_ = clock_.after(kBatchDelay, [weak] {
    if (auto self = weak.lock()) (*self)->sendWanted();
  });
}

void ChannelReactions::sendWanted() {
  flush_.reset();
  std::map<std::string, std::set<std::string>> batch;
  batch.swap(wanted_);
  std::vector<Chunk> chunks;
  for (const auto& [room, set] : batch) {
    const std::vector<std::string> ids(set.begin(), set.end());
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
      const std::size_t end = std::min(ids.size(), at + kChunk);
      chunks.push_back({room, std::vector<std::string>(ids.begin() + static_cast<long>(at),
                                                       ids.begin() + static_cast<long>(end))});
    }
  }
  sendChunks(std::move(chunks), 0);
}

void ChannelReactions::sendChunks(std::vector<Chunk> chunks, std::size_t next) {
  for (; next < chunks.size(); ++next) {
    const Chunk& chunk = chunks[next];
    std::vector<std::string> pollIds = closedPollIds(chunk.room, chunk.ids);
    store::ChatPtr chat = storage_.chats().chat(chunk.room);
    // A group's posts are asked only for their closed polls; reactions of
    // groups travel as events.
    if (chat && chat->kindRaw() != "channel" && pollIds.empty()) continue;
    if (!ask_) {
      for (const auto& id : chunk.ids) askedAt_.erase(id);
      continue;
    }
    std::weak_ptr<ChannelReactions*> weak = self_;
    auto shared = std::make_shared<std::vector<Chunk>>(std::move(chunks));
    const Chunk asked = (*shared)[next];
    ask_(asked.room, asked.ids, pollIds, [weak, shared, next](Answer answer) {
      auto self = weak.lock();
      if (!self) return;
      ChannelReactions& me = **self;
      const Chunk& done = (*shared)[next];
      if (!answer) {
        for (const auto& id : done.ids) me.askedAt_.erase(id);
      } else {
        me.apply(*answer, done.ids, done.room);
      }
      me.sendChunks(std::move(*shared), next + 1);
    });
    return;
  }
  finishSend();
}

void ChannelReactions::finishSend() {
  if (askedAt_.size() <= kAskedAtLimit) return;
  const store::Date now = clock_.now();
  for (auto it = askedAt_.begin(); it != askedAt_.end();) {
    if (secondsBetween(it->second, now) < kMinInterval) {
      ++it;
    } else {
      it = askedAt_.erase(it);
    }
  }
}

store::MessagePtr ChannelReactions::post(const store::Chat& chat, const std::string& wireId) {
  if (wireId.empty()) return nullptr;
  return storage_.messages().message(chat.id(), wireId);
}

std::vector<std::string> ChannelReactions::closedPollIds(const std::string& room,
                                                         const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  store::ChatPtr chat = storage_.chats().chat(room);
  if (!chat) return out;
  for (const auto& id : ids) {
    store::MessagePtr row = post(*chat, id);
    if (!row) continue;
    auto poll = store::storedPoll(row->pollJSON());
    if (poll && poll->open != true) out.push_back(id);
  }
  return out;
}

void ChannelReactions::apply(const std::vector<app::GroupReactionsWire>& answer,
                             const std::vector<std::string>& ids, const std::string& room) {
  store::ChatPtr chat = storage_.chats().chat(room);
  if (!chat) return;
  std::map<std::string, const app::GroupReactionsWire*> byId;
  for (const auto& entry : answer) byId.emplace(entry.messageId, &entry);
  bool changed = false;
  for (const auto& id : ids) {
    store::MessagePtr row = post(*chat, id);
    if (!row) continue;
    auto it = byId.find(id);
    const app::GroupReactionsWire* entry = it == byId.end() ? nullptr : it->second;
    std::optional<std::map<std::string, std::int64_t>> counts;
    if (entry && entry->counts) {
      counts.emplace();
      for (const auto& [emoji, n] : *entry->counts) {
        if (n >= 1) counts->emplace(emoji, n);
      }
    }
    const auto countsText = store::reactionCountsText(counts);
    const auto mineText = store::listText(entry ? entry->mine : std::nullopt);
    if (row->reactionCountsJSON() != countsText || row->myReactionsJSON() != mineText) {
      row->setReactionCountsJSON(countsText);
      row->setMyReactionsJSON(mineText);
      changed = true;
    }
    if (row->pollJSON()) {
      const auto votesText = store::listText(entry ? entry->votes : std::nullopt);
      const auto myVotesText = store::listText(entry ? entry->myVotes : std::nullopt);
      if (row->voteCountsJSON() != votesText || row->myVotesJSON() != myVotesText) {
        row->setVoteCountsJSON(votesText);
        row->setMyVotesJSON(myVotesText);
        changed = true;
      }
    }
  }
  if (changed) storage_.saveChanges();
}

void ChannelReactions::applyOwnReaction(const std::string& room, const std::string& messageId,
                                        const std::string& emoji, bool remove) {
  store::ChatPtr chat = storage_.chats().chat(room);
  if (!chat) return;
  store::MessagePtr row = post(*chat, messageId);
  if (!row) return;
  store::ReactionState state{store::storedReactionCounts(*row), store::storedMyReactions(*row)};
  if (!store::applyOwnReaction(state, emoji, remove)) return;
  row->setReactionCountsJSON(store::reactionCountsText(state.counts));
  row->setMyReactionsJSON(store::listText(state.mine));
  storage_.saveChanges();
}

void ChannelReactions::applyOwnVote(const std::string& room, const std::string& messageId,
                                    std::int64_t option, bool remove) {
  store::ChatPtr chat = storage_.chats().chat(room);
  if (!chat) return;
  store::MessagePtr row = post(*chat, messageId);
  if (!row) return;
  auto poll = store::storedPoll(row->pollJSON());
  if (!poll) return;
  store::VoteState votes = storedVotes(*row, *poll);
  if (!store::applyOwnVote(*poll, votes, option, remove)) return;
  writeVotes(*row, votes);
  storage_.saveChanges();
}

void ChannelReactions::applyOwnAnswer(const std::string& room, const std::string& messageId,
                                      const std::vector<std::int64_t>& options) {
  store::ChatPtr chat = storage_.chats().chat(room);
  if (!chat) return;
  store::MessagePtr row = post(*chat, messageId);
  if (!row) return;
  auto poll = store::storedPoll(row->pollJSON());
  if (!poll) return;
  store::VoteState votes = storedVotes(*row, *poll);
  if (!store::applyOwnAnswer(*poll, votes, options)) return;
  writeVotes(*row, votes);
  storage_.saveChanges();
}

}  // namespace kandro::groups
