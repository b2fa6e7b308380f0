// Records that a message row carries for the screens: reaction chips, quotes,
// text formatting, polls, delivery ticks and action buttons.
//
// Thread safety: plain values; safe to pass between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kandro::store {

struct ReactionSummary {
  std::string emoji;
  std::int64_t count = 0;
  bool mine = false;
  friend bool operator==(const ReactionSummary&, const ReactionSummary&) = default;
};

struct QuoteItem {
  std::string messageId;
  std::string senderId;
  std::optional<std::string> senderName;
  std::string text;
  std::optional<std::int64_t> ts;
  friend bool operator==(const QuoteItem&, const QuoteItem&) = default;
};

struct TextEntity {
  std::string type;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::optional<std::string> url;
  friend bool operator==(const TextEntity&, const TextEntity&) = default;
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

struct PollState {
  PollPayload poll;
  std::vector<std::int64_t> votes;
  std::set<std::int64_t> mine;
  bool seesResults = false;
  friend bool operator==(const PollState&, const PollState&) = default;
};

enum class DeliveryMark { pending, sent, delivered, read, notSent };

struct ActionItem {
  std::string id;
  std::string title;
  std::optional<bool> destructive;
  friend bool operator==(const ActionItem&, const ActionItem&) = default;
};

struct ActionCard {
  std::string of;
  std::vector<ActionItem> items;
  friend bool operator==(const ActionCard&, const ActionCard&) = default;
};

}  // namespace kandro::store
