// Where a stored message's forwarding origin comes from and goes to: the
// origin read from an incoming payload, the origin a resend writes again, and
// the origin a new forward of the message carries, so that a forward of a
// forward keeps the first message's id, sender, name and time.
//
// Thread safety: functions on a row the caller owns for the call.
#pragma once

#include <optional>
#include <string>

#include "app/store/chat_message.h"
#include "app/store/forwarded_message_payload.h"

namespace kandro::store {

// Stores the origin in the row's forwarding fields; an absent time leaves the
// origin date empty.
void setForwardedOrigin(KandroChatMessage& row, const ForwardedMeta& origin);

// The origin kept with a forwarded row; none for a row that is not one.
std::optional<ForwardedMeta> storedForwardedOrigin(const KandroChatMessage& row);

// The origin of a new forward of `row` in the batch `batchId`: the stored
// origin when the row is itself a forward, else the row's wire id (its record
// id in upper case without one), its sender, `senderName` and its time.
ForwardedMeta forwardOrigin(const KandroChatMessage& row,
                            const std::optional<std::string>& senderName,
                            const std::string& batchId);

}  // namespace kandro::store
