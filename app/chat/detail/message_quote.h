// What the composer's quote carries for one stored message: the message's
// wire id, its sender, the sender's name, the words a quote shows for it
// and its time.
//
// Thread safety: pure functions over values; callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/store/chat_message.h"
#include "app/store/row_types.h"

namespace kandro::chat {

// Quoted words keep at most this many characters of a text.
inline constexpr std::size_t kQuoteTextLimit = 500;

// The words a quote shows for `message`, by its kind: the text cut to
// `kQuoteTextLimit` characters; "📎 " and the file's name; a media caption
// behind its mark, or the media's name.
std::string quoteText(const store::KandroChatMessage& message);

// The quote item of `message`; none when the service does not know it (no
// wire id). The stored "me" of an own message becomes `selfId`.
std::optional<store::QuoteItem> quoteItemOf(const store::KandroChatMessage& message,
                                            const std::string& selfId,
                                            const std::string& senderName);

// The name shown for an item's sender: "You" when the item names `selfId`;
// else the name the quoting side knew, even an empty one; else the sender's
// id.
QString quoteSenderName(const store::QuoteItem& item, const std::string& selfId);

// The composer's quote bar shows a line for each of this many items at most.
inline constexpr std::size_t kQuoteBarLines = 3;

// What the composer's quote bar says: "<sender>: <text>" for each of the first
// `kQuoteBarLines` items, and, when there are more, "and N more" for the N
// items beyond them (`more` is empty otherwise).
struct QuoteBarText {
  QStringList lines;
  QString more;
  friend bool operator==(const QuoteBarText&, const QuoteBarText&) = default;
};
QuoteBarText quoteBarText(const std::vector<store::QuoteItem>& items, const std::string& selfId);

}  // namespace kandro::chat
