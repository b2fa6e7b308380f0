// The quotes of the loaded rows checked against the messages they quote.
//
// A quote item is written by whoever sent the quoting message, so a peer can
// put any words and any sender into it, the user's own id included. When the
// quoted message is among the loaded rows (found through an index of their
// wire ids, not a search per row), the row shows that message's sender and,
// for a text, its own words; otherwise it shows the item as written, marked
// unverified unless the user wrote the quote. An item shows as the user's own
// only when the original is the user's own, or, with the original not loaded,
// when the user wrote the quote and the item names the own id. The item's
// sender id is compared with the own user id only, never with the stored
// "me" placeholder of own rows.
//
// An item whose original is loaded and itself quotes others shows that
// original's quotes nested inside it, checked the same way, down to
// `kQuoteNestingLimit` levels below the message's own quotes; deeper quotes,
// and so a loop of messages quoting each other, are cut off there. A row
// shows at most `kNestedQuoteBudget` nested items in all, first come first
// served: a peer's messages that each quote the one before many times over
// would otherwise multiply into millions of items.
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/store/ui_chat_message.h"

namespace kandro::chat::rowfold {

// The deepest level of nested quotes shown; a message's own quotes are
// level 0.
inline constexpr int kQuoteNestingLimit = 4;
// The most nested items one row shows; a nested list that does not fit in
// what is left is not shown.
inline constexpr std::size_t kNestedQuoteBudget = 200;

// Row positions by wire id (the first row of each id).
using WireIndex = std::unordered_map<std::string, std::size_t>;
WireIndex wireIndex(const std::vector<store::UIChatMessage>& rows);

// One item, given its quoted message when loaded (null otherwise) and whether
// the quoting message is the user's own.
store::ShownQuote shownQuote(const store::QuoteItem& item, const store::UIChatMessage* original,
                             bool quotingIsOwn, const std::string& selfId);

// The quotes of `row` as shown, with their loaded originals' quotes nested
// under them.
std::vector<store::ShownQuote> shownQuotes(const store::UIChatMessage& row,
                                           const std::vector<store::UIChatMessage>& rows,
                                           const WireIndex& index, const std::string& selfId);

// Fills `shownQuote` of every row (none for rows without a quote); answers
// the positions of the rows whose value changed.
std::vector<std::size_t> checkQuotes(std::vector<store::UIChatMessage>& rows,
                                     const std::string& selfId);

}  // namespace kandro::chat::rowfold
