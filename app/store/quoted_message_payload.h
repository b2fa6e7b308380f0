// The wire form of a message that quotes earlier ones: an ordinary text whose
// whole content is {"quote":{"items":[...]},"text":"..."}. Nothing else marks
// it; the receiving side recognises it from the text alone. Items carry
// "message_id", "sender_id" and "text" (required strings), "sender_name"
// (string) and "ts" (an integral number, milliseconds since 1970), both
// optional and left out when absent.
//
// Decoding is strict: a required key missing, a value of the wrong type
// anywhere or a "ts" that is not an integral number within 64 bits makes the
// whole text an ordinary text. Unknown keys are ignored.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/store/row_types.h"

namespace kandro::store {

struct QuotedMessagePayload {
  struct Quote {
    std::vector<QuoteItem> items;
    friend bool operator==(const Quote&, const Quote&) = default;
  };
  Quote quote;
  std::string text;
  friend bool operator==(const QuotedMessagePayload&, const QuotedMessagePayload&) = default;

  struct Parsed {
    std::string text;
    std::optional<std::vector<QuoteItem>> items;
  };

  // For a quoting message text, the typed text (as sent) and the items; for
  // any other text the text unchanged and no items. A text is tested only
  // when its very first character is "{" (a leading space or newline makes it
  // plain text) and it holds "quote" in double quotes; a payload with no
  // items is plain text too, JSON included.
  static Parsed parse(const std::string& text);

  // The wire text; none when it cannot be encoded (text that is not valid
  // UTF-8), and the sender then sends the typed text alone.
  std::optional<std::string> encode() const;
};

}  // namespace kandro::store
