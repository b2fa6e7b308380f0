// What the card of a forward batch shows, worked out from the batch's rows:
// who sent the batch and on which side it stands, the header, the footer,
// and per row whether its author's name line shows, which side of the card
// it sits on and the time the forwarded message was first sent.
//
// Texts go through `localize` (a string-table lookup; the key stands when it
// has no translation) and times through `formatTime`, so this runs without
// Qt. Thread safety: pure functions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/store/ui_chat_message.h"

namespace kandro::chat {

using Localize = std::function<std::string(const std::string& key)>;
// A date as text: with `withDate` the abbreviated date and the short time,
// else the short time alone.
using FormatTime = std::function<std::string(store::Date date, bool withDate)>;

// The sender recorded in the first row's kind (a text, a file notice or a
// medium); empty for other kinds and for no rows.
std::string batchSender(const std::vector<store::UIChatMessage>& rows);
// The batch is the user's own: its sender is `selfId` or the stored "me".
bool isOutgoingBatch(const std::vector<store::UIChatMessage>& rows, const std::string& selfId);
// Row `i` shows its author's name line: the first row always, a later one
// when its original sender differs from the row before (two absent ids are
// equal; an absent and a present one are not).
bool showsNameLine(const std::vector<store::UIChatMessage>& rows, std::size_t i);
// The row is a message the batch's sender wrote and forwarded.
bool isFromBatchSender(const store::UIChatMessage& row, const std::string& sender,
                       const std::string& selfId);

// "Forwarded from %@" when every row has the same non-empty author name,
// else "Forwarded · %lld messages" with the number of rows.
std::string forwardedBatchTitle(const std::vector<store::UIChatMessage>& rows,
                                const Localize& localize);
// "%@ · %@": the last row's time and the batch's sender.
std::string forwardedBatchFooter(const std::vector<store::UIChatMessage>& rows,
                                 const Localize& localize);
// The time alone for a date on the same local day as `now`, else with the
// date.
std::string forwardedTimeText(store::Date date, store::Date now, const FormatTime& formatTime);

// `key` with its placeholders ("%@", then "%lld") filled in order; a
// translation that lost a placeholder shows as it is.
std::string fillPlaceholders(std::string key, const std::vector<std::string>& values);

}  // namespace kandro::chat
