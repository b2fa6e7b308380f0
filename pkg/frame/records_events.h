// Text formatting spans and the event records that ride inside messages
// (edits, reactions, receipts, votes, posts, media, polls). An event travels
// as { kind: record } in a message of that kind.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/frame/json_record.h"
#include "pkg/frame/poll_answers.h"

namespace kandro::frame {

// One formatting span of a text; Type is passed through unchecked.
struct TextEntity {
  std::string Type{};
  int64_t Offset = 0;
  int64_t Length = 0;
  std::string URL{};

  static constexpr std::string_view kJsonName = "TextEntity";
  static constexpr auto jsonFields() {
    using R = TextEntity;
    return std::tuple{always("type", &R::Type), always("offset", &R::Offset),
                      always("length", &R::Length), omitEmpty("url", &R::URL)};
  }
  bool operator==(const TextEntity&) const = default;
};

// Kind "media"; also the media description of an upload.
struct MessageMediaEvent {
  std::string FileID{};
  std::string Type{};
  std::string MIME{};
  int64_t Size = 0;
  int64_t W = 0;
  int64_t H = 0;
  int64_t DurationMs = 0;
  std::string Thumb{};  // a small preview picture as base64 text
  int64_t ExpiresAt = 0;
  std::string Caption{};
  std::vector<TextEntity> Entities{};
  bool Spoiler = false;
  std::string Store{};

  static constexpr std::string_view kJsonName = "MessageMediaEvent";
  static constexpr auto jsonFields() {
    using R = MessageMediaEvent;
    return std::tuple{always("file_id", &R::FileID),
                      always("type", &R::Type),
                      omitEmpty("mime", &R::MIME),
                      omitEmpty("size", &R::Size),
                      omitEmpty("w", &R::W),
                      omitEmpty("h", &R::H),
                      omitEmpty("duration_ms", &R::DurationMs),
                      omitEmpty("thumb", &R::Thumb),
                      omitEmpty("expires_at", &R::ExpiresAt),
                      omitEmpty("caption", &R::Caption),
                      omitEmpty("entities", &R::Entities),
                      omitEmpty("spoiler", &R::Spoiler),
                      omitEmpty("store", &R::Store)};
  }
  bool operator==(const MessageMediaEvent&) const = default;
};

// Kind "edit". Media: absent means unchanged, present and empty means the
// media were removed.
struct MessageEditEvent {
  std::string MessageID{};
  std::string Text{};
  std::vector<TextEntity> Entities{};
  std::optional<std::vector<MessageMediaEvent>> Media{};
  std::string Role{};

  static constexpr std::string_view kJsonName = "MessageEditEvent";
  static constexpr auto jsonFields() {
    using R = MessageEditEvent;
    return std::tuple{always("message_id", &R::MessageID), always("text", &R::Text),
                      omitEmpty("entities", &R::Entities), omitEmpty("media", &R::Media),
                      omitEmpty("role", &R::Role)};
  }
  bool operator==(const MessageEditEvent&) const = default;
};

// Kind "reaction".
struct MessageReactionEvent {
  std::string MessageID{};
  std::string Emoji{};
  bool Remove = false;
  bool PeerMessage = false;

  static constexpr std::string_view kJsonName = "MessageReactionEvent";
  static constexpr auto jsonFields() {
    using R = MessageReactionEvent;
    return std::tuple{always("message_id", &R::MessageID), always("emoji", &R::Emoji),
                      omitEmpty("remove", &R::Remove), omitEmpty("peer_message", &R::PeerMessage)};
  }
  bool operator==(const MessageReactionEvent&) const = default;
};

// Kind "receipt"; Status is "delivered", "read" or "played".
struct MessageReceiptEvent {
  std::string MessageID{};
  std::string Status{};

  static constexpr std::string_view kJsonName = "MessageReceiptEvent";
  static constexpr auto jsonFields() {
    using R = MessageReceiptEvent;
    return std::tuple{always("message_id", &R::MessageID), always("status", &R::Status)};
  }
  bool operator==(const MessageReceiptEvent&) const = default;
};

// Kind "vote", to a group.
struct MessageVoteEvent {
  std::string MessageID{};
  int64_t Option = 0;
  std::vector<int64_t> Options{};
  bool Remove = false;
  bool Open = false;

  static constexpr std::string_view kJsonName = "MessageVoteEvent";
  static constexpr auto jsonFields() {
    using R = MessageVoteEvent;
    return std::tuple{always("message_id", &R::MessageID), always("option", &R::Option),
                      omitEmpty("options", &R::Options), omitEmpty("remove", &R::Remove),
                      omitEmpty("open", &R::Open)};
  }
  bool operator==(const MessageVoteEvent&) const = default;
};

struct PollQuiz {
  PollAnswers Correct{};
  std::string Explanation{};

  static constexpr std::string_view kJsonName = "PollQuiz";
  static constexpr auto jsonFields() {
    using R = PollQuiz;
    return std::tuple{always("correct", &R::Correct), omitEmpty("explanation", &R::Explanation)};
  }
  bool operator==(const PollQuiz&) const = default;
};

struct MessagePoll {
  std::string Question{};
  std::vector<std::string> Options{};
  bool Multiple = false;
  std::optional<PollQuiz> Quiz{};
  bool Open = false;

  static constexpr std::string_view kJsonName = "MessagePoll";
  static constexpr auto jsonFields() {
    using R = MessagePoll;
    return std::tuple{always("question", &R::Question), always("options", &R::Options),
                      omitEmpty("multiple", &R::Multiple), omitEmpty("quiz", &R::Quiz),
                      omitEmpty("open", &R::Open)};
  }
  bool operator==(const MessagePoll&) const = default;
};

// Kind "post", to a channel.
struct MessagePostEvent {
  std::string Text{};
  std::vector<TextEntity> Entities{};
  std::vector<MessageMediaEvent> Media{};
  std::optional<MessagePoll> Poll{};

  static constexpr std::string_view kJsonName = "MessagePostEvent";
  static constexpr auto jsonFields() {
    using R = MessagePostEvent;
    return std::tuple{omitEmpty("text", &R::Text), omitEmpty("entities", &R::Entities),
                      omitEmpty("media", &R::Media), omitEmpty("poll", &R::Poll)};
  }
  bool operator==(const MessagePostEvent&) const = default;
};

}  // namespace kandro::frame
