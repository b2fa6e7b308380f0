// The wire form of a forwarded text: an ordinary text whose whole content is
// {"forward":{...origin...},"text":"..."}. The origin names the first message
// of the forwarding chain (its id, sender, the sender's name and its time in
// milliseconds since 1970) and the batch the message was forwarded in.
//
// Decoding is strict: "forward", "text", "original_message_id" and
// "original_sender_id" are required, every member has its own type (a null
// counts as absent) and "original_ts" is an integral number within 64 bits.
// A text is looked at only when its very first character is "{" and it holds
// "forward" in double quotes. Unknown members are ignored.
//
// Thread safety: value types and pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/store/value.h"

namespace kandro::store {

struct ForwardedMeta {
  std::string originalMessageId;
  std::string originalSenderId;
  std::optional<std::string> originalSenderName;
  std::optional<std::string> batchId;
  std::optional<std::int64_t> originalTs;  // milliseconds since 1970
  friend bool operator==(const ForwardedMeta&, const ForwardedMeta&) = default;
};

struct ForwardedMessagePayload {
  ForwardedMeta forward;
  std::string text;

  struct Unwrapped {
    std::string text;
    std::optional<ForwardedMeta> forward;
  };

  // For a forwarded payload its inner text and origin; for any other text the
  // text unchanged and no origin.
  static Unwrapped unwrap(const std::string& text);

  // The wire text, or the inner text alone when it cannot be encoded (a text
  // that is not valid UTF-8): the message then still goes out, without its
  // origin.
  std::string jsonString() const;
};

// A date as whole milliseconds since 1970, the fraction of a millisecond cut
// off. The store keeps seconds as a double, so a date read from 123 ms comes
// back as 123 ms and not 122; dates beyond the 64-bit range are clamped.
std::int64_t millisSince1970(Date date);
// The date `millis` after 1970: the whole seconds plus the remaining
// milliseconds as their fraction.
Date dateFromMillis(std::int64_t millis);

}  // namespace kandro::store
