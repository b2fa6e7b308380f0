// Records that a message row carries for the screens: reaction chips, quotes,
// text formatting, polls, delivery ticks and action buttons.
//
// Thread safety: plain values; safe to pass between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/store/text_entity.h"

namespace kandro::store {

struct ReactionSummary {
  std::string emoji;
  std::int64_t count = 0;
  bool mine = false;
  friend bool operator==(const ReactionSummary&, const ReactionSummary&) = default;
};

// One quoted message; the list codec and the wire form are in
// quoted_message_payload.h.
struct QuoteItem {
  std::string messageId;
  std::string senderId;
  std::optional<std::string> senderName;
  std::string text;
  std::optional<std::int64_t> ts;  // milliseconds since 1970
  friend bool operator==(const QuoteItem&, const QuoteItem&) = default;

  // The stored list form (a JSON array of items); none for an absent or
  // empty list or one that cannot be encoded.
  static std::optional<std::string> encodeList(const std::optional<std::vector<QuoteItem>>& items);
  // The items of a stored list; none for an absent input or one that is not
  // a valid list ("[]" gives an empty list).
  static std::optional<std::vector<QuoteItem>> decodeList(const std::optional<std::string>& json);
};

// A quote item as a row shows it, checked against the quoted message: with
// the original loaded, its own text and sender; without it, the item's
// words, marked unverified when a peer wrote the quote.
struct ShownQuote {
  std::string messageId;
  std::string sender;     // the name shown ("" when `fromSelf`)
  bool fromSelf = false;  // shown as the user's own ("You")
  std::string text;
  bool verified = false;
  // The quotes of the loaded original, shown inside this item's row.
  std::vector<ShownQuote> nested;
  // A loaded original that is a picture, video, GIF, sticker or video note
  // shows a small copy of itself beside the words (never a voice note).
  struct Picture {
    std::string type;
    std::string localPath;            // "" while the file is not here
    std::vector<std::uint8_t> thumb;  // the embedded thumbnail, may be empty
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  std::optional<Picture> picture;
  friend bool operator==(const ShownQuote&, const ShownQuote&) = default;
};

struct PollQuiz {
  std::vector<std::int64_t> correct;
  std::optional<std::string> explanation;
  friend bool operator==(const PollQuiz&, const PollQuiz&) = default;
};

struct PollPayload {
  std::string question;
  std::vector<std::string> options;
  std::optional<bool> multiple;
  std::optional<PollQuiz> quiz;
  std::optional<bool> open;
  friend bool operator==(const PollPayload&, const PollPayload&) = default;
};

// What a poll card hands back: a vote for one option of an ordinary poll
// or its withdrawal, or a quiz's whole answer (ascending, each once, never
// empty). Indexes count the poll's options from 0.
struct PollVote {
  std::int64_t option = 0;
  bool remove = false;
  friend bool operator==(const PollVote&, const PollVote&) = default;
};
using PollAnswer = std::vector<std::int64_t>;
using PollAction = std::variant<PollVote, PollAnswer>;

// What a poll card is drawn from: the poll, one non-negative count per
// option, the own choices and whether the results show before voting.
struct PollState {
  PollPayload poll;
  std::vector<std::int64_t> votes;
  std::set<std::int64_t> mine;
  bool seesResults = false;
  friend bool operator==(const PollState&, const PollState&) = default;

  // What a tap on the option `index` means: nothing in a quiz (it is
  // answered as a whole, never option by option); otherwise a vote for the
  // option, or its withdrawal when it is among the own choices. Neither
  // `multiple` nor the number of options is looked at.
  std::optional<PollAction> action(std::int64_t index) const;
};

enum class DeliveryMark { pending, sent, delivered, read, notSent };

struct ActionItem {
  std::string id;
  std::string title;
  std::optional<bool> destructive;
  friend bool operator==(const ActionItem&, const ActionItem&) = default;
};

// A received message's answer buttons. Coded in structured_message_text.cpp.
struct ActionCard {
  std::string of;
  std::vector<ActionItem> items;

  // None for an absent text and for one that is not the JSON of a card: "of"
  // and "items" required, each item's "id" and "title" strings, a
  // "destructive" that is there a boolean (null counts as absent).
  static std::optional<ActionCard> decode(const std::optional<std::string>& json);
  // {"of":...,"items":[{"id":...,"title":...,"destructive":...}]}, the last
  // only when set; none when a string is not valid UTF-8.
  std::optional<std::string> jsonString() const;
  friend bool operator==(const ActionCard&, const ActionCard&) = default;
};

}  // namespace kandro::store
