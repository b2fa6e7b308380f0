// Delivery marks and played marks, as computed from stored message events.
//
// Everything here is stateless: the watermarks and the played set are folded
// from the full event list at every call.
//
// Thread safety: pure functions and value types, safe from any thread; the
// store rows they read must be read on the store's (main) thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/chat_message.h"
#include "app/store/message_event.h"
#include "app/store/row_types.h"
#include "app/store/value.h"

namespace kandro::chat {

using DeliveryMark = store::DeliveryMark;

struct ReceiptWatermarks {
  std::optional<store::Date> deliveredUpTo;
  std::optional<store::Date> readUpTo;

  // Folds the "receipt" events of `sender` (the user whose receipts count).
  ReceiptWatermarks(const std::vector<std::shared_ptr<store::MessageEvent>>& events,
                    const std::string& sender);
  ReceiptWatermarks() = default;

  // `fallback` true gives pending, false sent, when no watermark covers the
  // message; `readCounts` says whether read receipts are honoured.
  DeliveryMark mark(store::Date messageTime, bool fallback, bool readCounts) const;

  friend bool operator==(const ReceiptWatermarks&, const ReceiptWatermarks&) = default;
};

// The wire ids of the messages that `sender` has played.
std::set<std::string> playedMessageIds(
    const std::vector<std::shared_ptr<store::MessageEvent>>& events, const std::string& sender);

// The id under which a row is acknowledged: its `messageId`, else for a file
// notice its `fileId`, else none.
std::optional<std::string> receiptId(const store::KandroChatMessage& row);
// An outgoing file notice whose transfer is done.
bool isCompletedOutgoingFile(const store::KandroChatMessage& row);

// The user setting "readReceiptsEnabled"; absent or not a Boolean reads true.
bool readReceiptsEnabled();

}  // namespace kandro::chat
