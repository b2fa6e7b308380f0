#include "app/chat/history/row_folds.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "app/store/post_records.h"
#include "app/store/text_entity_json.h"
#include "app/text/canonical_text.h"
#include "app/text/emoji.h"

namespace kandro::chat::rowfold {

ReactionMap reactionSummaries(const std::vector<store::EventPtr>& events,
                              const std::string& selfId) {
  // The state of one sender's reaction with one emoji on one message: the
  // event that set it last, by (timestamp, event id).
  struct Latest {
    store::Date timestamp;
    std::string eventId;  // canonical form, for ordering
    bool active = false;
    std::string emoji;  // as stored in that event
    bool operator<(const Latest& o) const {
      return timestamp != o.timestamp ? timestamp < o.timestamp : eventId < o.eventId;
    }
  };
  using ByEmoji = std::unordered_map<std::string, Latest>;
  using BySender = std::unordered_map<std::string, ByEmoji>;
  std::unordered_map<std::string, BySender> latest;
  // The emoji test walks ICU's break iterator: once per distinct text.
  std::unordered_map<std::string, bool> isEmoji;
  for (const auto& e : events) {
    if (e->kind() != "reaction" || !e->emoji()) continue;
    const std::string& emoji = *e->emoji();
    auto known = isEmoji.find(emoji);
    if (known == isEmoji.end()) known = isEmoji.emplace(emoji, text::isSingleEmoji(emoji)).first;
    if (!known->second) continue;
    Latest candidate{e->timestamp(), text::canonicalForm(e->eventId()), !e->remove(), emoji};
    ByEmoji& slot = latest[e->targetMessageId()][text::canonicalForm(e->senderKandroId())];
    auto [at, inserted] = slot.try_emplace(text::canonicalForm(emoji), candidate);
    // Of two events equal in both time and id the first one seen stays.
    if (!inserted && at->second < candidate) at->second = std::move(candidate);
  }

  const std::string self = text::canonicalForm(selfId);
  ReactionMap out;
  for (const auto& [target, senders] : latest) {
    struct Tally {
      std::string emoji;
      std::int64_t count = 0;
      bool mine = false;
      store::Date first;
    };
    std::unordered_map<std::string, Tally> tallies;
    for (const auto& [sender, emojis] : senders) {
      std::vector<std::pair<const std::string*, const Latest*>> on;
      for (const auto& [key, state] : emojis) {
        if (state.active) on.emplace_back(&key, &state);
      }
      std::sort(on.begin(), on.end(),
                [](const auto& a, const auto& b) { return *a.second < *b.second; });
      if (on.size() > kCountedReactionsPerSender) on.resize(kCountedReactionsPerSender);
      for (const auto& [key, state] : on) {
        auto [t, fresh] =
            tallies.try_emplace(*key, Tally{state->emoji, 0, false, state->timestamp});
        ++t->second.count;
        if (sender == self) t->second.mine = true;
        t->second.first = std::min(t->second.first, state->timestamp);
      }
    }
    if (tallies.empty()) continue;
    std::vector<std::pair<std::string, Tally>> sorted(tallies.begin(), tallies.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.second.first != b.second.first ? a.second.first < b.second.first : a.first < b.first;
    });
    auto& chips = out[target];
    for (auto& [key, t] : sorted) chips.push_back({std::move(t.emoji), t.count, t.mine});
  }
  return out;
}

ReactionMap channelReactionSummaries(std::span<const store::MessagePtr> messages) {
  ReactionMap out;
  for (const auto& m : messages) {
    if (!m->messageId() || !m->reactionCountsJSON()) continue;
    const std::map<std::string, std::int64_t> stored = store::storedReactionCounts(*m);
    std::vector<std::pair<std::string, std::int64_t>> counts(stored.begin(), stored.end());
    const std::vector<std::string> own = store::storedMyReactions(*m);
    const std::set<std::string> mine(own.begin(), own.end());
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::vector<store::ReactionSummary> chips;
    for (auto& [emoji, count] : counts) {
      const bool isMine = mine.count(emoji) > 0;
      chips.push_back({std::move(emoji), count, isMine});
    }
    if (chips.empty()) continue;
    out[*m->messageId()] = std::move(chips);
  }
  return out;
}

store::DeliveryMark Watermarks::mark(store::Date messageTime, bool pending,
                                     bool readReceipts) const {
  if (readReceipts && readUpTo && messageTime <= *readUpTo) return store::DeliveryMark::read;
  if (deliveredUpTo && messageTime <= *deliveredUpTo) return store::DeliveryMark::delivered;
  return pending ? store::DeliveryMark::pending : store::DeliveryMark::sent;
}

std::set<std::string> playedBy(const std::vector<store::EventPtr>& events,
                               const std::string& peer) {
  std::set<std::string> played;
  for (const auto& e : events) {
    if (e->kind() == "receipt" && e->senderKandroId() == peer && e->text() == "played") {
      played.insert(e->targetMessageId());
    }
  }
  return played;
}

std::set<std::string> playedOrHeardBy(const std::vector<store::EventPtr>& events,
                                      const std::string& sender) {
  std::set<std::string> played;
  for (const auto& e : events) {
    if (e->senderKandroId() != sender) continue;
    if (e->kind() == "heard" || (e->kind() == "receipt" && e->text() == "played")) {
      played.insert(e->targetMessageId());
    }
  }
  return played;
}

bool isTimedMedia(const std::optional<std::string>& mediaType) {
  return mediaType &&
         (*mediaType == "video" || *mediaType == "voice" || *mediaType == "video_note");
}

std::optional<std::vector<store::TextEntity>> decodeEntities(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return store::decodeTextEntities(*text);
}

std::optional<store::PollPayload> decodePoll(const std::optional<std::string>& text) {
  return store::storedPoll(text);
}

std::vector<std::int64_t> decodeIntList(const std::optional<std::string>& text) {
  return store::storedIndexList(text).value_or(std::vector<std::int64_t>{});
}

Tally tally(const std::vector<Vote>& votes, std::size_t optionCount, bool oneVotePerVoter,
            const std::string& selfId) {
  std::vector<const Vote*> sorted;
  for (const auto& v : votes) sorted.push_back(&v);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Vote* a, const Vote* b) { return a->at < b->at; });
  std::map<std::string, const Vote*> standing;
  for (const Vote* v : sorted) {
    if (oneVotePerVoter && standing.count(v->voter) > 0) continue;
    standing[v->voter] = v;
  }
  auto inRange = [&](const Vote& v) {
    std::set<std::int64_t> picked;
    for (std::int64_t i : v.options) {
      if (i >= 0 && static_cast<std::size_t>(i) < optionCount) picked.insert(i);
    }
    return picked;
  };
  Tally out;
  out.counts.assign(optionCount, 0);
  for (const auto& [voter, v] : standing) {
    for (std::int64_t i : inRange(*v)) ++out.counts[static_cast<std::size_t>(i)];
  }
  if (auto it = standing.find(selfId); it != standing.end()) {
    for (std::int64_t i : inRange(*it->second)) out.mine.push_back(i);
  }
  return out;
}

}  // namespace kandro::chat::rowfold
