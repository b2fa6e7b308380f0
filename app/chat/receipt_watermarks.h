// Delivery marks, played marks and the status line under a chat's title, as
// computed from stored message events and the peer's status.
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

#include <QDateTime>
#include <QString>

#include "app/store/chat_message.h"
#include "app/store/message_event.h"
#include "app/store/row_types.h"
#include "app/store/value.h"

namespace kandro::chat {

// What a peer is doing in a chat right now; the values are the wire codes.
enum class PeerActivity : std::int32_t { typing = 1, recordingAudio = 2, recordingVideo = 3 };

// The SDK's activity code read as unsigned: 0 none (the activity ended), 1 to 3
// their activity, anything else (negative codes included) typing.
std::optional<PeerActivity> peerActivityFromWireCode(std::int32_t code);
// From the raw value: none for anything but 1, 2 and 3.
std::optional<PeerActivity> peerActivityFromRaw(std::int32_t raw);
// The localised label ("typing…", "recording audio…", "recording video…").
QString label(PeerActivity activity);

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

// The line under a chat's title.
QString lastSeenPhrase(std::optional<PeerActivity> activity, bool online,
                       std::optional<QDateTime> lastSeen,
                       const QDateTime& now = QDateTime::currentDateTime());

// The user setting "readReceiptsEnabled"; absent or not a Boolean reads true.
bool readReceiptsEnabled();

}  // namespace kandro::chat
